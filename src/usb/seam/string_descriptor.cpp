// SPDX-License-Identifier: Apache-2.0
#include "usb/seam/string_descriptor.h"

#include <algorithm>

namespace kavrolen {

std::vector<std::uint8_t> makeStringDescriptor(std::u16string_view text) {
    std::size_t units = std::min(text.size(), kMaxStringDescriptorUnits);
    if (units > 0 && units < text.size() && text[units - 1] >= 0xD800 &&
        text[units - 1] <= 0xDBFF) {
        --units;  // keep the pair whole by leaving out its first half
    }
    std::vector<std::uint8_t> descriptor;
    descriptor.reserve(2 + units * 2);
    descriptor.push_back(static_cast<std::uint8_t>(2 + units * 2));
    descriptor.push_back(0x03);
    for (std::size_t i = 0; i < units; ++i) {
        descriptor.push_back(static_cast<std::uint8_t>(text[i] & 0xFF));
        descriptor.push_back(static_cast<std::uint8_t>(text[i] >> 8));
    }
    return descriptor;
}

std::optional<std::u16string> stringDescriptorText(std::span<const std::uint8_t> answer) {
    if (answer.empty() || answer[0] < 2) {
        return std::nullopt;
    }
    const std::size_t bytes = answer[0] - 2u;
    std::u16string text((bytes + 1) / 2, u'\0');
    for (std::size_t i = 0; i < bytes && 2 + i < answer.size(); ++i) {
        const std::uint8_t byte = answer[2 + i];
        text[i / 2] = static_cast<char16_t>(text[i / 2] | (i % 2 == 0 ? byte : byte << 8));
    }
    return text;
}

}  // namespace kavrolen
