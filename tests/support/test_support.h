// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the test suites.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrolen::test {

// Bytes from hex text: "12 01 00 02", "0x12, 0x01" or "120100"; '#' starts a
// comment that runs to the end of the line. Aborts the test on bad text.
std::vector<std::uint8_t> hexBytes(std::string_view text);

// Expected report text written with plain "\n" line breaks: every LF becomes
// CR LF (a CR already before an LF is kept as it is).
std::u16string crlf(std::string_view utf8);

// UTF-8 to UTF-16 and back, for readable expectations and failure messages.
std::u16string u16(std::string_view utf8);
std::string u8(std::u16string_view text);

// Reads a file of the source tree (path relative to the repository root).
std::string readSourceFile(std::string_view relativePath);

}  // namespace kavrolen::test
