// SPDX-License-Identifier: Apache-2.0
// UTF-8 and UTF-16 text at the backends' edges: sysfs attributes and JSON
// fixtures hold UTF-8, the USB layer UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kavrolen {

// UTF-8 to UTF-16; each byte of a malformed sequence (an overlong form, a
// surrogate, a sequence cut short) becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace kavrolen
