// SPDX-License-Identifier: Apache-2.0
#include "cli/device_selector.h"

#include <algorithm>
#include <charconv>

#include "base/utf_text.h"
#include "descriptors/byte_view.h"
#include "report/class_names.h"

namespace kavrolen::cli {
namespace {

bool isDigits(std::string_view text, bool hex) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hex && hexLetter)) {
            return false;
        }
    }
    return true;
}

// A number of at most `max`, decimal or hex; false for anything else.
template <typename T>
bool parseNumber(std::string_view text, bool hex, std::uint64_t max, T& value) {
    if (!isDigits(text, hex) || text.size() > 12) {
        return false;
    }
    std::uint64_t parsed = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), parsed, hex ? 16 : 10);
    if (ec != std::errc() || end != text.data() + text.size() || parsed > max) {
        return false;
    }
    value = static_cast<T>(parsed);
    return true;
}

// "1-1.3", "usb1", "usbhc1": the forms a port path takes. Port numbers are 1
// to 255, at most seven tiers below the root hub.
bool isPortPath(std::string_view text) {
    std::uint32_t number = 0;
    if (text.starts_with("usbhc")) {
        return parseNumber(text.substr(5), false, 999, number) && number >= 1 && text[5] != '0';
    }
    if (text.starts_with("usb")) {
        return parseNumber(text.substr(3), false, 999, number) && number >= 1 && text[3] != '0';
    }
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos || !parseNumber(text.substr(0, dash), false, 999, number) ||
        number == 0 || text[0] == '0') {
        return false;
    }
    std::string_view ports = text.substr(dash + 1);
    int tiers = 0;
    while (true) {
        const std::size_t dot = ports.find('.');
        const std::string_view part = ports.substr(0, dot);
        if (!parseNumber(part, false, 255, number) || number == 0 || part[0] == '0') {
            return false;
        }
        if (++tiers > 7) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        ports.remove_prefix(dot + 1);
    }
}

bool parseBusDevice(const std::string& text, DeviceSelector& selector, std::string& error) {
    const std::size_t colon = text.find(':');
    const std::string busText = colon == std::string::npos ? "" : text.substr(0, colon);
    const std::string deviceText = colon == std::string::npos ? text : text.substr(colon + 1);
    std::uint32_t number = 0;
    if (!busText.empty()) {
        if (!parseNumber(busText, false, 999, number)) {
            error = "-s takes [[bus]:][devnum] in decimal, not '" + text + "'";
            return false;
        }
        selector.bus = number;
    }
    if (!deviceText.empty()) {
        if (!parseNumber(deviceText, false, 999, number)) {
            error = "-s takes [[bus]:][devnum] in decimal, not '" + text + "'";
            return false;
        }
        selector.deviceNumber = number;
    }
    selector.busDeviceText = text;
    return true;
}

bool parseVendorProduct(const std::string& text, DeviceSelector& selector, std::string& error) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        error = "-d takes [vendor]:[product] in hex, not '" + text + "'";
        return false;
    }
    const std::string vendorText = text.substr(0, colon);
    const std::string productText = text.substr(colon + 1);
    std::uint16_t id = 0;
    if (!vendorText.empty()) {
        if (vendorText.size() > 4 || !parseNumber(vendorText, true, 0xFFFF, id)) {
            error = "-d takes [vendor]:[product] in hex, not '" + text + "'";
            return false;
        }
        selector.vendor = id;
    }
    if (!productText.empty()) {
        if (productText.size() > 4 || !parseNumber(productText, true, 0xFFFF, id)) {
            error = "-d takes [vendor]:[product] in hex, not '" + text + "'";
            return false;
        }
        selector.product = id;
    }
    selector.vendorProductText = text;
    return true;
}

// --class: a code in hex ("03", "0x03", "ff") or a word of the class table.
bool parseClass(const std::string& text, DeviceSelector& selector, std::string& error) {
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
    }
    std::uint8_t code = 0;
    if (digits.size() <= 2 && parseNumber(digits, true, 0xFF, code)) {
        selector.classCode = code;
    } else if (const auto named = classCodeOfOption(text)) {
        selector.classCode = *named;
    } else {
        error = "--class takes a class code in hex (such as 03 or 0x03) or one of " +
                classOptionNames() + ", not '" + text + "'";
        return false;
    }
    selector.classText = text;
    return true;
}

// The value of an option given as "-s X", "-sX" or "--long=X".
std::optional<std::string> optionValue(const Arguments& args, std::size_t& i,
                                       std::string_view shortName, std::string_view longName,
                                       bool& isThisOption, std::string& error) {
    const std::string& arg = args[i];
    isThisOption = false;
    if (arg == shortName || arg == longName) {
        isThisOption = true;
        if (i + 1 >= args.size()) {
            error = std::string(shortName) + " needs a value";
            return std::nullopt;
        }
        return args[++i];
    }
    if (arg.size() > shortName.size() && arg.starts_with(shortName) && !arg.starts_with("--")) {
        isThisOption = true;
        return arg.substr(shortName.size());
    }
    const std::string withEquals = std::string(longName) + "=";
    if (arg.starts_with(withEquals)) {
        isThisOption = true;
        return arg.substr(withEquals.size());
    }
    return std::nullopt;
}

}  // namespace

bool DeviceSelector::choosesEverything() const {
    return !entry && !portPath && !hasFilters();
}

SelectorArgument takeSelectorArgument(const Arguments& args, std::size_t& i,
                                      DeviceSelector& selector, std::string& error) {
    const std::string& arg = args[i];
    bool isThis = false;
    if (const auto value = optionValue(args, i, "-s", "--bus-device", isThis, error); isThis) {
        if (!value) {
            return SelectorArgument::Invalid;
        }
        if (selector.busDeviceText) {
            error = givenTwice("-s");
            return SelectorArgument::Invalid;
        }
        return parseBusDevice(*value, selector, error) ? SelectorArgument::Taken
                                                       : SelectorArgument::Invalid;
    }
    if (const auto value = optionValue(args, i, "-d", "--id", isThis, error); isThis) {
        if (!value) {
            return SelectorArgument::Invalid;
        }
        if (selector.vendorProductText) {
            error = givenTwice("-d");
            return SelectorArgument::Invalid;
        }
        return parseVendorProduct(*value, selector, error) ? SelectorArgument::Taken
                                                           : SelectorArgument::Invalid;
    }
    // The filters that match text or a class, long options only.
    const struct {
        const char* name;
        std::optional<std::string> DeviceSelector::*text;
    } textOptions[] = {{"--serial", &DeviceSelector::serialText},
                       {"--name", &DeviceSelector::nameText},
                       {"--class", &DeviceSelector::classText}};
    for (const auto& option : textOptions) {
        const auto value = optionValue(args, i, option.name, option.name, isThis, error);
        if (!isThis) {
            continue;
        }
        if (!value) {
            return SelectorArgument::Invalid;
        }
        if (selector.*option.text) {
            error = givenTwice(option.name);
            return SelectorArgument::Invalid;
        }
        if (value->empty()) {
            error = std::string(option.name) + " needs a value";
            return SelectorArgument::Invalid;
        }
        if (option.text == &DeviceSelector::classText) {
            return parseClass(*value, selector, error) ? SelectorArgument::Taken
                                                       : SelectorArgument::Invalid;
        }
        selector.*option.text = *value;
        return SelectorArgument::Taken;
    }
    if (arg.empty() || arg[0] == '-') {
        return SelectorArgument::NotMine;
    }
    if (selector.hasPositional()) {
        error = "unexpected argument '" + arg + "' (name one device: N, 'all' or a port path)";
        return SelectorArgument::Invalid;
    }
    std::size_t entry = 0;
    if (arg == "all") {
        selector.all = true;
    } else if (parseNumber(arg, false, 999999999, entry)) {
        if (entry == 0) {
            error =
                "name a device number (from 1, as 'list' numbers them), 'all' or a port path, "
                "not '0'";
            return SelectorArgument::Invalid;
        }
        selector.entry = entry;
    } else if (isPortPath(arg)) {
        selector.portPath = arg;
    } else {
        error = "name a device number (from 'list'), 'all' or a port path (such as 1-1.3), not '" +
                arg + "'";
        return SelectorArgument::Invalid;
    }
    return SelectorArgument::Taken;
}

namespace {

// --class: the device's class, or an interface's class in the active
// configuration (USB 2.0 §9.6.1, §9.6.5).
bool hasClass(UsbTopology& topology, const TreeEntry& entry, std::uint8_t code) {
    const UsbNodeIdentity& id = nodeOf(topology, entry).identity;
    if (id.deviceDescriptor[4] == code) {
        return true;
    }
    std::vector<std::uint8_t> set;
    if (topology.activeConfiguration(targetOf(entry), set) != wn_error::kSuccess) {
        return false;
    }
    const ByteView bytes(set.data(), set.size());
    for (std::size_t p = 0, length = 0; p + 2 <= set.size(); p += length) {
        length = bytes.u8(p);
        if (length < 2 || p + length > set.size()) {
            break;
        }
        if (bytes.u8(p + 1) == 0x04 && length >= 9 && bytes.u8(p + 5) == code) {
            return true;
        }
    }
    return false;
}

// --name: the label a list shows.
std::u16string labelOf(UsbTopology& topology, const TreeEntry& entry) {
    if (entry.kind == NodeKind::Device) {
        return topology.devices().at(entry.index).name;
    }
    std::u16string label;
    (void)topology.hubLabel(entry.index, label);
    return label;
}

// Whether `text` holds `part`, ASCII letters compared without case.
bool containsWithoutCase(std::u16string_view text, std::u16string_view part) {
    const auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                   [&](char16_t a, char16_t b) { return fold(a) == fold(b); });
    return found != text.end() || part.empty();
}

}  // namespace

bool matchesFilters(UsbTopology& topology, const TreeEntry& entry, const DeviceSelector& selector) {
    const UsbNodeIdentity& id = nodeOf(topology, entry).identity;
    if (selector.busDeviceText) {
        if (entry.kind == NodeKind::HostController) {
            return false;
        }
        if (selector.bus && id.platform.busNumber != selector.bus) {
            return false;
        }
        if (selector.deviceNumber && id.platform.deviceNumber != selector.deviceNumber) {
            return false;
        }
    }
    if (selector.vendorProductText) {
        // Only a node on a port has IDs the enumeration read.
        if (!id.connection) {
            return false;
        }
        if (selector.vendor && id.idVendor() != *selector.vendor) {
            return false;
        }
        if (selector.product && id.idProduct() != *selector.product) {
            return false;
        }
    }
    if (selector.serialText || selector.nameText || selector.classText) {
        // Only a hub or device on a port has a device descriptor.
        if (!id.connection ||
            (entry.kind != NodeKind::Device && entry.kind != NodeKind::ExternalHub)) {
            return false;
        }
        if (selector.classText && !hasClass(topology, entry, selector.classCode)) {
            return false;
        }
        if (selector.nameText &&
            !containsWithoutCase(labelOf(topology, entry), utf8ToUtf16(*selector.nameText))) {
            return false;
        }
        std::u16string serial;
        if (selector.serialText &&
            (topology.serialNumber(targetOf(entry), serial) != wn_error::kSuccess ||
             !containsWithoutCase(serial, utf8ToUtf16(*selector.serialText)))) {
            return false;
        }
    }
    return true;
}

std::vector<SelectedNode> selectNodes(UsbTopology& topology, const DeviceSelector& selector,
                                      SelectionScope scope) {
    std::vector<SelectedNode> chosen;
    for (const TreeEntry& entry : topologyTree(topology)) {
        const bool isDevice = entry.kind == NodeKind::Device;
        SelectedNode node{entry, isDevice ? entry.index + 1 : 0};
        if (selector.portPath) {
            if (nodeOf(topology, entry).identity.portPath != *selector.portPath) {
                continue;
            }
        } else if (!isDevice) {
            if (scope != SelectionScope::EveryNode) {
                continue;
            }
        }
        if (selector.entry && node.listNumber != *selector.entry) {
            continue;
        }
        if (!matchesFilters(topology, entry, selector)) {
            continue;
        }
        chosen.push_back(node);
    }
    return chosen;
}

std::string describeSelector(const DeviceSelector& selector) {
    std::vector<std::string> parts;
    if (selector.entry) {
        parts.push_back("device " + std::to_string(*selector.entry));
    }
    if (selector.portPath) {
        parts.push_back("port path " + *selector.portPath);
    }
    if (selector.busDeviceText) {
        parts.push_back("-s " + *selector.busDeviceText);
    }
    if (selector.vendorProductText) {
        parts.push_back("-d " + *selector.vendorProductText);
    }
    if (selector.serialText) {
        parts.push_back("--serial " + *selector.serialText);
    }
    if (selector.nameText) {
        parts.push_back("--name " + *selector.nameText);
    }
    if (selector.classText) {
        parts.push_back("--class " + *selector.classText);
    }
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : " and ") + part;
    }
    return text.empty() ? "any device" : text;
}

std::string noMatchMessage(const UsbTopology& topology, const DeviceSelector& selector) {
    const std::size_t count = topology.devices().size();
    if (selector.entry && !selector.hasFilters()) {
        return "there is no device " + std::to_string(*selector.entry) + " (" +
               std::to_string(count) + (count == 1 ? " device" : " devices") + " found)";
    }
    return "nothing matches " + describeSelector(selector) + " (" + std::to_string(count) +
           (count == 1 ? " device" : " devices") + " found)";
}

SelectionScope listScope(bool hubs) {
    return hubs ? SelectionScope::EveryNode : SelectionScope::Devices;
}

std::vector<SelectedNode> listedOf(std::vector<SelectedNode> nodes, const DeviceSelector& selector,
                                   bool hubs) {
    // A list shows hubs at most (without --hubs only the one a port path
    // names); controllers are the tree's.
    std::erase_if(nodes, [&](const SelectedNode& n) {
        return n.entry.kind == NodeKind::HostController ||
               (!hubs && !selector.portPath && n.entry.kind != NodeKind::Device);
    });
    return nodes;
}

}  // namespace kavrolen::cli
