// SPDX-License-Identifier: Apache-2.0
#include "usb/linux/sysfs_text.h"

#include <algorithm>

#include "base/hex_text.h"

namespace kavrolen::sysfs {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number from `low` to `high` with no sign, no leading zero and no
// other character.
std::optional<unsigned> parseNumber(std::string_view text, unsigned low, unsigned high) {
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : text) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// The text of a numeric attribute without leading blanks and its line break.
std::string_view numberText(std::string_view text) {
    text = attributeValue(text);
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

std::optional<unsigned> parseRootHubName(std::string_view name) {
    if (name.substr(0, 3) != "usb") {
        return std::nullopt;
    }
    return parseNumber(name.substr(3), 1, 999);
}

std::optional<unsigned> parseDeviceName(std::string_view name) {
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto bus = parseNumber(name.substr(0, dash), 1, 999);
    if (!bus) {
        return std::nullopt;
    }
    std::string_view ports = name.substr(dash + 1);
    std::size_t depth = 0;
    while (true) {
        const std::size_t dot = ports.find('.');
        if (!parseNumber(ports.substr(0, dot), 1, 255) || ++depth > kMaxPortDepth) {
            return std::nullopt;
        }
        if (dot == std::string_view::npos) {
            return bus;
        }
        ports.remove_prefix(dot + 1);
    }
}

bool isInterfaceName(std::string_view entry, std::string_view device, unsigned configurationValue) {
    if (entry.size() <= device.size() + 1 || entry.substr(0, device.size()) != device ||
        entry[device.size()] != ':') {
        return false;
    }
    const std::string_view rest = entry.substr(device.size() + 1);
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view config = rest.substr(0, dot);
    const std::string_view number = rest.substr(dot + 1);
    // Interface numbers may be 0; configuration values are never 0 here.
    const auto value = parseNumber(config, 1, 255);
    const bool numberOk = number == "0" || parseNumber(number, 1, 255).has_value();
    return value && *value == configurationValue && numberOk;
}

std::string_view attributeValue(std::string_view text) {
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::uint32_t> parseDecimal(std::string_view text) {
    text = numberText(text);
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

std::optional<std::uint32_t> parseHex(std::string_view text) {
    text = numberText(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::optional<std::uint8_t> parseSpeed(std::string_view text) {
    text = attributeValue(text);
    if (text == "1.5") {
        return 0;
    }
    if (text == "12") {
        return 1;
    }
    if (text == "480") {
        return 2;
    }
    const auto megabits = parseDecimal(text);
    if (megabits && *megabits >= 5000) {
        return 3;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> parseConfigurationValue(std::string_view text) {
    if (attributeValue(text).empty()) {
        return 0;
    }
    const auto value = parseDecimal(text);
    if (!value || *value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*value);
}

std::uint16_t totalLength(std::span<const std::uint8_t> configuration) {
    if (configuration.size() < 4) {
        return 0;
    }
    return static_cast<std::uint16_t>(configuration[2] | (configuration[3] << 8));
}

std::optional<DescriptorSets> splitDescriptors(std::span<const std::uint8_t> file) {
    if (file.size() < 18 || file[0] != 18 || file[1] != 0x01) {
        return std::nullopt;
    }
    DescriptorSets sets;
    std::copy_n(file.begin(), 18, sets.device.begin());
    const std::size_t count = sets.device[17];
    std::size_t pos = 18;
    for (std::size_t index = 0; index < count; ++index) {
        const std::span<const std::uint8_t> rest = file.subspan(pos);
        if (rest.size() < 9 || rest[1] != 0x02 || rest[0] < 9 || rest[0] > rest.size()) {
            break;
        }
        // The kernel asks for max(wTotalLength, 9) bytes and keeps the header
        // and then every whole descriptor inside what arrived.
        const std::size_t header = rest[0];
        const std::size_t announced = std::max<std::size_t>(totalLength(rest), 9);
        const std::size_t end = std::max(header, std::min(announced, rest.size()));
        // Where the kernel cut a set short, the next set's header follows
        // sooner than wTotalLength says; it ends this set.
        const bool moreSets = index + 1 < count;
        std::size_t p = header;
        while (p + 2 <= end) {
            const std::size_t length = rest[p];
            if (length < 2 || length > end - p || (moreSets && rest[p + 1] == 0x02)) {
                break;
            }
            p += length;
        }
        sets.configurations.emplace_back(rest.begin(), rest.begin() + static_cast<long>(p));
        pos += p;
    }
    return sets;
}

}  // namespace kavrolen::sysfs
