// SPDX-License-Identifier: Apache-2.0
// How the platform names and numbers a node of the USB tree, beside what the
// hub-driver requests tell: the bus and device numbers, the kernel's own name
// of the node and the drivers bound to it.
//
// Any part may be unknown. A platform without such names (or a backend that
// does not say) leaves them empty, and the topology then names every node by
// its position: the controller's place in the controller list and the port
// numbers down to the node.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kavrolen {

// The driver bound to one interface of the active configuration.
struct InterfaceDriver {
    std::uint8_t interfaceNumber = 0;
    std::u16string driver;
    bool operator==(const InterfaceDriver&) const = default;
};

struct NodeIdentity {
    // The bus a host controller drives (and its root hub and everything below
    // it is on), as the platform numbers buses.
    std::optional<std::uint32_t> busNumber;
    // The number the platform gave the device on its bus.
    std::optional<std::uint32_t> deviceNumber;
    // The platform's name of the node: "0000:00:14.0" for a controller, "usb1"
    // for a root hub, "1-1.3" for a hub or device.
    std::u16string kernelName;
    // The speed of the link to a hub or device in kbit/s (1500, 12000,
    // 480000, 5000000, 10000000, 20000000), where the platform tells more
    // than the connection information's speed value does.
    std::optional<std::uint32_t> speedKbps;
    // The lanes the link uses in each direction (Linux's rx_lanes and
    // tx_lanes), where the platform tells: 2 for a Gen 1x2 or 2x2 link.
    std::optional<std::uint32_t> rxLanes;
    std::optional<std::uint32_t> txLanes;
    // The driver bound to the node itself (a controller's, e.g. "xhci_hcd").
    std::u16string driver;
    // The drivers bound to the interfaces of a hub's or device's active
    // configuration, by interface number; interfaces without one are left out.
    std::vector<InterfaceDriver> interfaceDrivers;
    // The names the system's hardware database gives the vendor and the
    // product of a hub's or device's idVendor and idProduct (udev's
    // ID_VENDOR_FROM_DATABASE and ID_MODEL_FROM_DATABASE on Linux); empty
    // when it has none. The extended report shows them beside the IDs.
    std::u16string vendorName;
    std::u16string productName;
    // The platform's own copy of the string the device descriptor's iProduct
    // names, as the system read it when it enumerated the device, in the
    // device's first language (Linux's `product`); none where the platform
    // keeps no copy, the device has no product string or it was not asked
    // for. A label made from it needs no string request.
    std::optional<std::u16string> productString;
    bool operator==(const NodeIdentity&) const = default;
};

// The parts of an identity that cost a platform more than its list of nodes,
// asked for only where something will show them; the rest is always told.
struct IdentityParts {
    // productString, for labels made without a string request.
    bool productString = false;
    // What only the extended report and captures show: vendorName and
    // productName (a database lookup each) and rxLanes and txLanes.
    bool extendedReport = false;
    bool operator==(const IdentityParts&) const = default;
};

// A device's usbfs node below the system's device folder on Linux
// ("/bus/usb/001/005" below "/dev"), by its bus and device numbers.
inline std::string usbfsNodeBelowDev(std::uint32_t bus, std::uint32_t deviceNumber) {
    char node[40];
    std::snprintf(node, sizeof node, "/bus/usb/%03u/%03u", bus, deviceNumber);
    return node;
}

}  // namespace kavrolen
