// SPDX-License-Identifier: Apache-2.0
// The program's one conversion between UTF-8 and UTF-16, used at its edges:
// sysfs attributes, JSON fixtures and the command line's output hold UTF-8,
// the USB layer and the report UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kavrolen {

// UTF-8 to UTF-16. Each maximal subpart of an ill-formed sequence becomes one
// U+FFFD (Unicode §3.9, "U+FFFD Substitution of Maximal Subparts"): a lead
// byte and the continuation bytes that may follow it so far count as one, a
// byte that can begin no well-formed sequence (a stray continuation byte,
// C0, C1, F5 to FF) counts alone, and the byte that breaks a sequence off
// starts the next one.
std::u16string utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// The text with the ASCII capitals A to Z made small and every other unit as
// it is: the form under which driver keys are compared (two keys are the same
// key when their folded forms are equal).
std::u16string foldAsciiCase(std::u16string_view text);

}  // namespace kavrolen
