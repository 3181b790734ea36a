// SPDX-License-Identifier: Apache-2.0
// Text helpers of the fixture reader, writer and model: hex byte text,
// UTF-8 <-> UTF-16 and string descriptors made from text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "usb/seam/string_descriptor.h"
#include "base/utf_text.h"

namespace kavrolen::sim::detail {

// Bytes from hex text as the rest of the project reads it (parseHexText of
// base/hex_text.h: "12 01 00 02", "0x12, 0x01", "120100", '#' comments).
// On bad text returns false with `error` naming the place ("character 7" in
// a one-line text, "line 3, column 2" in a file).
bool parseHexText(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& error);

// The same for the text of a descriptor file: the place is always its line and
// column, and the error never quotes what the file holds.
bool parseHexFile(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& error);

// "12 01 00 02".
std::string formatHex(std::span<const std::uint8_t> bytes);

// "0x0409".
std::string formatHex16(std::uint16_t value);

// UTF-8 and UTF-16 conversions (shared with the other backend).
using kavrolen::utf16ToUtf8;
using kavrolen::utf8ToUtf16;

// True when the text holds no unpaired surrogate.
bool isWellFormedUtf16(std::u16string_view text);

// String descriptors made from text (shared with the other backend).
inline constexpr std::size_t kMaxStringUnits = kMaxStringDescriptorUnits;
using kavrolen::makeStringDescriptor;

}  // namespace kavrolen::sim::detail
