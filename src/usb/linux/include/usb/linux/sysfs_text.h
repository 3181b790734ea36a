// SPDX-License-Identifier: Apache-2.0
// Plain parsers of what the kernel's USB sysfs tree holds: device names,
// attribute text and the binary "descriptors" attribute.
//
// Everything here is a pure function of its input, so that any text or bytes
// (a half-written attribute, a hostile name) give a defined answer: a value,
// or nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrolen::sysfs {

// ---- Names -----------------------------------------------------------------

// The deepest chain of ports a name may have: a root port and five hubs
// below it make six, one more is allowed for hubs that break the rule.
inline constexpr std::size_t kMaxPortDepth = 7;

// A root hub's name: "usb" and a bus number (1 to 999, no leading zero).
// Returns the bus number.
std::optional<unsigned> parseRootHubName(std::string_view name);

// A device's name: bus number, '-', then the port chain separated by '.'
// ("1-2", "3-1.4.2"); every number 1 to 255 (bus 1 to 999), no leading zero.
// Returns the bus number.
std::optional<unsigned> parseDeviceName(std::string_view name);

// True for the name of an interface of `device` in configuration
// `configurationValue`: "<device>:<configurationValue>.<interface number>".
bool isInterfaceName(std::string_view entry, std::string_view device, unsigned configurationValue);

// ---- Attribute text --------------------------------------------------------

// The value of a text attribute: the text without its one trailing line break.
std::string_view attributeValue(std::string_view text);

// A decimal number as the kernel prints it ("%d\n", "%2d\n"): leading blanks,
// digits, one optional line break. Nothing else is accepted.
std::optional<std::uint32_t> parseDecimal(std::string_view text);

// A hexadecimal number ("%02x\n", "%04x\n", "0x%04x\n"), with the same rules.
std::optional<std::uint32_t> parseHex(std::string_view text);

// The "speed" attribute as the platform's speed value: 1.5 -> 0 (low),
// 12 -> 1 (full), 480 -> 2 (high), 5000 and above -> 3 (super).
std::optional<std::uint8_t> parseSpeed(std::string_view text);

// The "bConfigurationValue" attribute: empty while the device is not
// configured (0), otherwise a number 0 to 255.
std::optional<std::uint8_t> parseConfigurationValue(std::string_view text);

// ---- The binary "descriptors" attribute ------------------------------------

// The most such a file (or a read of a device's usbfs node, which gives the
// same bytes) holds: the device descriptor and up to eight full-size
// configuration sets.
inline constexpr std::size_t kDescriptorsLimit = 18 + 8 * 65535;

// The device descriptor and the configuration descriptor sets as the kernel
// kept them. The file is the 18-byte device descriptor followed by each
// configuration set in index order; the kernel cuts a set short at the first
// descriptor that does not fit, so a set may hold fewer bytes than its own
// wTotalLength says.
struct DescriptorSets {
    std::array<std::uint8_t, 18> device{};
    std::vector<std::vector<std::uint8_t>> configurations;
};

// Splits the file. Nothing when the device descriptor is missing or is not
// one (bLength 18, type 1). Configuration sets are taken while a well-formed
// configuration header (type 2, bLength at least 9) is found.
std::optional<DescriptorSets> splitDescriptors(std::span<const std::uint8_t> file);

// wTotalLength of a configuration set's header (0 when it has none).
std::uint16_t totalLength(std::span<const std::uint8_t> configuration);

// Calls `visit` for each whole descriptor of a configuration set, in order;
// stops at the first one whose bLength is below 2 or runs past the end.
template <typename Visit>
void forEachDescriptor(std::span<const std::uint8_t> set, Visit visit) {
    std::size_t p = 0;
    while (p + 2 <= set.size()) {
        const std::size_t length = set[p];
        if (length < 2 || length > set.size() - p) {
            return;
        }
        visit(set.subspan(p, length));
        p += length;
    }
}

}  // namespace kavrolen::sysfs
