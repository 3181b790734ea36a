// SPDX-License-Identifier: Apache-2.0
// The nodes of the enumerated USB tree: host controllers, root hubs, external
// hubs and devices. A node does not point at its parent; it names the parent's
// kind and the parent's 1-based ordinal in the list of that kind.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/device_snapshot.h"
#include "usb/seam/node_identity.h"
#include "usb/seam/wn_error.h"

namespace kavrolen {

// The kind of a node, as every node stores it; the values are those the
// enumeration has always written (1 to 4).
enum class NodeKind : std::int32_t {
    None = 0,  // a bare base node
    HostController = 1,
    RootHub = 2,
    ExternalHub = 3,
    Device = 4,  // any port that holds something other than a hub
};

// What names a node for the user, beside the fields the walk needs. Filled by
// the enumeration; a node built by hand may leave it empty.
struct UsbNodeIdentity {
    // The stable name of the node: "usbhc1" for a host controller, "usb1" for
    // its root hub, "1-4" for what is on port 4 of that root hub and "1-4.2"
    // for what is on port 2 of that. The number is the bus number where the
    // platform numbers buses, otherwise the controller's position in the
    // controller list. It stays while other devices come and go.
    std::string portPath;
    // The bus number the port path is made of.
    std::uint32_t pathBus = 0;
    // What the platform told of the node (any part may be unknown).
    NodeIdentity platform;
    // A hub or device on a port: the port state and device descriptor the
    // enumeration read, so that lists need not ask again.
    std::optional<ConnectionSummary> connection;
    std::array<std::uint8_t, 18> deviceDescriptor{};

    std::uint16_t idVendor() const { return read16(8); }
    std::uint16_t idProduct() const { return read16(10); }

private:
    std::uint16_t read16(std::size_t at) const {
        return static_cast<std::uint16_t>(deviceDescriptor[at] | (deviceDescriptor[at + 1] << 8));
    }
};

// A port of a hub whose connection information could not be read: the
// enumeration went on with the hub's next port, and the port is shown as
// failed with the request's code.
struct FailedPort {
    std::uint32_t port = 0;
    WnResult error = 0;
    bool operator==(const FailedPort&) const = default;
};

class UsbBaseNodeInfo {
public:
    UsbBaseNodeInfo() = default;
    UsbBaseNodeInfo(const UsbBaseNodeInfo& other) { UsbBaseNodeInfo::assignBase(other); }
    UsbBaseNodeInfo& operator=(const UsbBaseNodeInfo& other) {
        UsbBaseNodeInfo::assignBase(other);
        return *this;
    }
    virtual ~UsbBaseNodeInfo() = default;

    // Empties the name, zeroes the ordinal and the class's own fields and sets
    // the kind to the class's kind. Returns 0.
    virtual std::int32_t reset();
    // The parent's ordinal in its list (0 when the node has no parent).
    virtual std::int32_t getParentOrdinal() const { return 0; }
    // The parent's kind (None when the node has no parent).
    virtual NodeKind getParentKind() const { return NodeKind::None; }
    // The 1-based number of the parent hub's port the node is attached to.
    virtual std::int32_t getPortNumber() const { return 0; }
    // Copies kind, ordinal, name and identity; nothing when `other` is this
    // node.
    virtual void assignBase(const UsbBaseNodeInfo& other);

    NodeKind kind = NodeKind::None;
    // 1-based position of the node in the list of its kind.
    std::int32_t ordinal = 0;
    // Host controller: its device interface path. Root or external hub: its
    // device path ("\\.\" and the hub's name). Device: its label. At most 1023
    // UTF-16 units.
    std::u16string name;
    // Beside the fields above: the node's port path and what the platform
    // calls it (emptied by reset, copied with the node).
    UsbNodeIdentity identity;
};

class UsbHostControllerInfo : public UsbBaseNodeInfo {
public:
    UsbHostControllerInfo() { UsbHostControllerInfo::reset(); }
    UsbHostControllerInfo(const UsbHostControllerInfo& other) : UsbBaseNodeInfo() {
        UsbHostControllerInfo::assign(other);
    }
    UsbHostControllerInfo& operator=(const UsbHostControllerInfo& other) {
        assign(other);
        return *this;
    }
    ~UsbHostControllerInfo() override = default;

    std::int32_t reset() override;
    virtual void assign(const UsbHostControllerInfo& other);
};

class UsbRootHubInfo : public UsbBaseNodeInfo {
public:
    UsbRootHubInfo() { UsbRootHubInfo::reset(); }
    UsbRootHubInfo(const UsbRootHubInfo& other) : UsbBaseNodeInfo() {
        UsbRootHubInfo::assign(other);
    }
    UsbRootHubInfo& operator=(const UsbRootHubInfo& other) {
        assign(other);
        return *this;
    }
    ~UsbRootHubInfo() override = default;

    std::int32_t reset() override;
    std::int32_t getParentOrdinal() const override { return hostControllerOrdinal; }
    NodeKind getParentKind() const override { return NodeKind::HostController; }
    std::int32_t getPortNumber() const override { return 0; }
    virtual void assign(const UsbRootHubInfo& other);

    std::int32_t hostControllerOrdinal = 0;
    std::int32_t numberOfPorts = 0;
    // The ports whose connection information failed, in port order.
    std::vector<FailedPort> failedPorts;
};

class UsbExHubInfo : public UsbBaseNodeInfo {
public:
    UsbExHubInfo() { UsbExHubInfo::reset(); }
    UsbExHubInfo(const UsbExHubInfo& other) : UsbBaseNodeInfo() { UsbExHubInfo::assign(other); }
    UsbExHubInfo& operator=(const UsbExHubInfo& other) {
        assign(other);
        return *this;
    }
    ~UsbExHubInfo() override = default;

    std::int32_t reset() override;
    std::int32_t getParentOrdinal() const override { return parentOrdinal; }
    NodeKind getParentKind() const override { return parentKind; }
    std::int32_t getPortNumber() const override { return portNumber; }
    virtual void assign(const UsbExHubInfo& other);

    NodeKind parentKind = NodeKind::None;  // a root hub or an external hub
    std::int32_t parentOrdinal = 0;
    std::int32_t numberOfPorts = 0;
    std::int32_t portNumber = 0;
    // The ports whose connection information failed, in port order.
    std::vector<FailedPort> failedPorts;
};

class UsbDeviceInfo : public UsbBaseNodeInfo {
public:
    UsbDeviceInfo() { UsbDeviceInfo::reset(); }
    UsbDeviceInfo(const UsbDeviceInfo& other) : UsbBaseNodeInfo() { UsbDeviceInfo::assign(other); }
    UsbDeviceInfo& operator=(const UsbDeviceInfo& other) {
        assign(other);
        return *this;
    }
    ~UsbDeviceInfo() override = default;

    std::int32_t reset() override;
    std::int32_t getParentOrdinal() const override { return parentOrdinal; }
    NodeKind getParentKind() const override { return parentKind; }
    std::int32_t getPortNumber() const override { return portNumber; }
    virtual void assign(const UsbDeviceInfo& other);

    NodeKind parentKind = NodeKind::None;  // a root hub or an external hub
    std::int32_t parentOrdinal = 0;
    std::int32_t portNumber = 0;
};

// The link speed as lsusb writes it ("1.5M", "12M", "480M", "5000M",
// "10000M", "20000M"): the platform's figure where it tells one, otherwise
// the connection information's speed value; "-" when neither is known.
std::string lsusbSpeedText(const UsbNodeIdentity& identity);

// What the system needs access to for the requests of a collected snapshot
// that it refused for want of it, as check's notes name it: the usbfs node
// ("/dev/bus/usb/001/005"); nothing where the bus and device numbers are not
// known.
std::optional<std::string> accessTargetOf(const DeviceSnapshot& snapshot);

// The distinct drivers bound to a node's interfaces, "usbhid,usbfs".
std::string interfaceDriversText(const NodeIdentity& identity);

}  // namespace kavrolen
