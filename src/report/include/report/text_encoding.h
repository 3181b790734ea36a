// SPDX-License-Identifier: Apache-2.0
// Conversions of the UTF-16 report text at the edges of the program.
#pragma once

#include <string>
#include <string_view>

namespace kavrolen {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);

// The bytes of a saved report file: CR units are dropped, every LF becomes
// CR LF, units 0x01 to 0xFF become one byte of the same value, and units above
// 0xFF (and zero units) are left out. No byte order mark is written.
std::string toSavedReportBytes(std::u16string_view text);

}  // namespace kavrolen
