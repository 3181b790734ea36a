// SPDX-License-Identifier: Apache-2.0
// String descriptors made from text, as a backend answers from what it holds
// as text (the kernel's cached strings, a fixture's strings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kavrolen {

// The longest text a string descriptor holds: (255 - 2) / 2 UTF-16 units.
inline constexpr std::size_t kMaxStringDescriptorUnits = 126;

// A well-formed string descriptor (bLength, 0x03, UTF-16LE) of as much of the
// text as fits; a surrogate pair is never split.
std::vector<std::uint8_t> makeStringDescriptor(std::u16string_view text);

}  // namespace kavrolen
