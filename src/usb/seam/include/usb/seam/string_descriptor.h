// SPDX-License-Identifier: Apache-2.0
// String descriptors made from text, as a backend answers from what it holds
// as text (the kernel's cached strings, a fixture's strings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrolen {

// The language a backend's own copies of strings are told as (English,
// United States: what the kernel's cache stands for).
inline constexpr std::uint16_t kEnglishLanguage = 0x0409;
// wLength of a string request: 255, the largest length a bLength can state.
inline constexpr std::uint16_t kStringRequestLength = 255;

// The longest text a string descriptor holds: (255 - 2) / 2 UTF-16 units.
inline constexpr std::size_t kMaxStringDescriptorUnits = 126;

// A well-formed string descriptor (bLength, 0x03, UTF-16LE) of as much of the
// text as fits; a surrogate pair is never split.
std::vector<std::uint8_t> makeStringDescriptor(std::u16string_view text);

// The text of a string descriptor's answer (USB 2.0 §9.6.7): bLength - 2
// bytes of bString, UTF-16LE, bytes beyond the answer read as zero (the
// request's buffer is zero-filled) and an odd last byte the low half of a
// unit whose high half is zero. None when bLength is 0 or 1 (no room for
// bString) or the answer is empty.
std::optional<std::u16string> stringDescriptorText(std::span<const std::uint8_t> answer);

}  // namespace kavrolen
