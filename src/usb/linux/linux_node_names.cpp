// SPDX-License-Identifier: Apache-2.0
// LinuxUsbStackModel: the descriptions of device nodes and the identities of nodes.
#include <algorithm>
#include <cstdio>

#include "base/utf_text.h"
#include "usb/linux/linux_model_parts.h"
#include "usb/linux/linux_usb_stack_model.h"

namespace kavrolen {

using namespace linux_model;

// ---- Descriptions -------------------------------------------------------------

std::u16string LinuxUsbStackModel::describe(const std::string& modalias,
                                            const std::string& fallbackDevice) const {
    // A controller that is no PCI device (dummy_hcd, vhci_hcd) has no
    // modalias the database could know.
    const HardwareName name = modalias.empty() ? HardwareName{} : names_->lookup(modalias);
    // A vendor name alone is not enough: without a model the lookup counts as a miss and the sysfs
    // product text is tried instead.
    if (!name.model.empty()) {
        return utf8ToUtf16(name.vendor.empty() ? name.model : name.vendor + " " + name.model);
    }
    // For a controller the fallback is its root hub, so this is the root hub's own product text.
    // When it cannot be read the description stays empty, which is not an error.
    std::string product;
    if (readAttribute(fallbackDevice, "product", product) == 0) {
        return utf8ToUtf16(sysfs::attributeValue(product));
    }
    return {};
}

// Builds the database key from the vendor and product numbers: 0x1234 and 0x00AB give
// "usb:v1234p00AB". Returns an empty string when either number is unknown, and callers then make
// no lookup.
std::string LinuxUsbStackModel::deviceModalias(const std::string& name) const {
    std::string text;
    std::optional<std::uint32_t> vendor, product;
    // idVendor and idProduct are the device descriptor's, which sysfs's
    // descriptors begin with.
    sysfs::DescriptorSets sets;
    if (readDescriptorSets(name, sets) == wn_error::kSuccess) {
        // Both numbers are little-endian in the descriptor: bytes 8 and 9 holding 34 12 give
        // 0x1234. The shift binds tighter than the or, so only the high byte is moved.
        vendor = static_cast<std::uint32_t>(sets.device[8] | sets.device[9] << 8);
        product = static_cast<std::uint32_t>(sets.device[10] | sets.device[11] << 8);
    } else {
        if (readAttribute(name, "idVendor", text) == 0) {
            vendor = sysfs::parseHex(text);
        }
        if (readAttribute(name, "idProduct", text) == 0) {
            product = sysfs::parseHex(text);
        }
    }
    // The attributes are parsed as 32-bit numbers; a value above 0xFFFF would print more than four
    // digits and make a key of another shape.
    if (!vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF) {
        return {};
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "usb:v%04Xp%04X", *vendor, *product);
    return buffer;
}

std::u16string LinuxUsbStackModel::describeDevice(const std::string& name) const {
    return describe(deviceModalias(name), name);
}

// Reads the numbers from the controller's own folder, the one above the root hub, and pads them to
// eight digits: "pci:v00001234d00005678". When that folder or either file is missing, modalias
// stays empty and describe uses the root hub's product text.
std::u16string LinuxUsbStackModel::describeController(const std::string& rootHub) const {
    std::string modalias;
    if (const auto path = controllerDevicePath(rootHub)) {
        std::string text;
        std::optional<std::uint32_t> vendor, device;
        if (readCached(sysRoot_ + *path + "/vendor", kTextLimit, text) == 0) {
            vendor = sysfs::parseHex(text);
        }
        if (readCached(sysRoot_ + *path + "/device", kTextLimit, text) == 0) {
            device = sysfs::parseHex(text);
        }
        if (vendor && device && *vendor <= 0xFFFF && *device <= 0xFFFF) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "pci:v%08Xd%08X", *vendor, *device);
            modalias = buffer;
        }
    }
    return describe(modalias, rootHub);
}

// Finds the node whose sysfs path, as hcdDriverKeyName and connectionDriverKeyName give it out,
// equals the key without regard to ASCII case. An empty or unknown key also returns success and
// leaves description untouched.
WnResult LinuxUsbStackModel::findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                              std::u16string& description) {
    if (driverKey.empty()) {
        return wn_error::kSuccess;
    }
    // The names of the picture itself, not a copy: a lookup costs the same
    // however many devices there are.
    const auto now = picture();
    if (now->listError != 0 && now->listError != ENOENT) {
        return wn_error::kInvalidFunction;
    }
    // Keys are compared, never used as paths.
    std::call_once(now->keysMade, [&] {
        // The index belongs to the picture and is filled on the first lookup, so each refresh
        // starts with a new one. emplace keeps the first of equal keys: when two root hubs share a
        // controller, its key leads to the one with the lower bus number.
        for (const auto& name : now->names) {
            // A root hub adds two keys, such as /devices/pci0000:00/0000:00:14.0 for the
            // controller and the same path with /usb1 for the hub itself.
            if (sysfs::parseRootHubName(name)) {
                if (const auto controller = controllerDevicePath(name)) {
                    now->nodeByKey.emplace(foldAsciiCase(utf8ToUtf16(*controller)),
                                           Picture::KeyedNode{name, true});
                }
            }
            if (const auto path = sysfsDevicePath(name)) {
                now->nodeByKey.emplace(foldAsciiCase(utf8ToUtf16(*path)),
                                       Picture::KeyedNode{name, false});
            }
        }
    });
    const auto found = now->nodeByKey.find(foldAsciiCase(driverKey));
    if (found != now->nodeByKey.end()) {
        description = found->second.controller ? describeController(found->second.name)
                                               : describeDevice(found->second.name);
    }
    return wn_error::kSuccess;
}

// ---- Identity -----------------------------------------------------------------

void LinuxUsbStackModel::addDatabaseNames(const std::string& name, NodeIdentity& identity) const {
    const std::string modalias = deviceModalias(name);
    if (modalias.empty()) {
        return;
    }
    const HardwareName names = names_->lookup(modalias);
    // Vendor and model are kept apart here, and there is no fallback to the product attribute as
    // in describe.
    identity.vendorName = utf8ToUtf16(names.vendor);
    identity.productName = utf8ToUtf16(names.model);
}

// The kernel reads the product string in the device's first language when
// it enumerates the device and keeps it as `product`; it has none when
// iProduct is 0 or the read failed.
void LinuxUsbStackModel::addProductString(const std::string& name, NodeIdentity& identity) const {
    sysfs::DescriptorSets sets;
    std::string text;
    // Byte 15 is iProduct. It is tested before the attribute is read, so no product text is taken
    // for a device whose descriptors are unreadable or name no string.
    if (readDescriptorSets(name, sets) == wn_error::kSuccess && sets.device[15] != 0 &&
        readAttribute(name, "product", text) == 0) {
        identity.productString = utf8ToUtf16(sysfs::attributeValue(text));
    }
}

// Each attribute stands alone: one that cannot be read leaves its field unset while the rest is
// still filled, so there is no error to return.
NodeIdentity LinuxUsbStackModel::deviceIdentity(const std::string& name,
                                                IdentityParts parts) const {
    NodeIdentity identity;
    identity.kernelName = ascii16(name);
    std::string text;
    identity.busNumber = busOf(name);  // the kernel names devices by their bus
    if (readAttribute(name, "devnum", text) == 0) {
        identity.deviceNumber = sysfs::parseDecimal(text);
    }
    if (readAttribute(name, "speed", text) == 0) {
        identity.speedKbps = speedInKbps(text);
    }
    if (parts.extendedReport) {
        if (readAttribute(name, "rx_lanes", text) == 0) {
            identity.rxLanes = sysfs::parseDecimal(text);
        }
        if (readAttribute(name, "tx_lanes", text) == 0) {
            identity.txLanes = sysfs::parseDecimal(text);
        }
        addDatabaseNames(name, identity);
    }
    if (parts.productString) {
        addProductString(name, identity);
    }
    // An unreadable or malformed value counts as 0, not configured. There are no interfaces to
    // list then, and the identity is returned without drivers.
    std::uint8_t configurationValue = 0;
    if (readAttribute(name, "bConfigurationValue", text) == 0) {
        configurationValue = sysfs::parseConfigurationValue(text).value_or(0);
    }
    if (configurationValue == 0) {
        return identity;
    }
    // A root hub's interfaces are "B-0:C.I", a device's "B-P...:C.I".
    std::string prefix = name;
    if (const auto bus = sysfs::parseRootHubName(name)) {
        prefix = std::to_string(*bus) + "-0";
    }
    // For usb2 in configuration 1 the prefix 2-0 matches 2-0:1.0. For 1-4 it matches 1-4:1.0, but
    // not the folder of a child device, 1-4.2.
    for (const auto& entry : listFolder(name)) {
        if (!sysfs::isInterfaceName(entry, prefix, configurationValue)) {
            continue;
        }
        // The kernel names an interface by its bInterfaceNumber in decimal.
        const auto number = sysfs::parseDecimal(entry.substr(entry.rfind('.') + 1));
        const std::string driver = cachedDriver(devicePath(name) + "/" + entry);
        if (number && *number <= 0xFF && !driver.empty()) {
            identity.interfaceDrivers.push_back(
                {static_cast<std::uint8_t>(*number), ascii16(driver)});
        }
    }
    // The listing is sorted as text, which puts 1-4:1.10 before 1-4:1.2; this restores the order
    // by number.
    std::sort(identity.interfaceDrivers.begin(), identity.interfaceDrivers.end(),
              [](const InterfaceDriver& a, const InterfaceDriver& b) {
                  return a.interfaceNumber < b.interfaceNumber;
              });
    return identity;
}

// The path is relative to the sysfs root, so the root is put back in front to read the driver
// link. A root hub with no parent folder gets its bus number only.
NodeIdentity LinuxUsbStackModel::controllerIdentity(const std::string& rootHub) const {
    NodeIdentity identity;
    identity.busNumber = sysfs::parseRootHubName(rootHub);
    if (const auto path = controllerDevicePath(rootHub)) {
        identity.kernelName = utf8ToUtf16(path->substr(path->rfind('/') + 1));
        identity.driver = ascii16(cachedDriver(sysRoot_ + *path));
    }
    return identity;
}

// Port 0 asks for the hub itself, a higher one for the device on that port; a controller ignores
// port and parts. identity is written only on success.
WnResult LinuxUsbStackModel::nodeIdentity(const ModelNode& node, std::uint32_t port,
                                          IdentityParts parts, NodeIdentity& identity) {
    std::string name;
    if (node.kind == ModelNode::Kind::HostController) {
        if (const WnResult named = nodeName(node, ModelNode::Kind::HostController, name);
            named != 0) {
            return named;
        }
        identity = controllerIdentity(name);
        return wn_error::kSuccess;
    }
    if (port == 0) {
        if (const WnResult named = nodeName(node, ModelNode::Kind::Hub, name); named != 0) {
            return named;
        }
    } else {
        if (const WnResult resolved = resolvePort(node, port, name); resolved != 0) {
            return resolved;
        }
        if (!present(name)) {
            return wn_error::kDeviceNotConnected;
        }
    }
    identity = deviceIdentity(name, parts);
    return wn_error::kSuccess;
}

}  // namespace kavrolen
