// SPDX-License-Identifier: Apache-2.0
// The walk of the USB tree: every host controller, its root hub, and every
// hub port depth-first, descending into each hub where its port is reached.
#include "report/report_format.h"
#include "usb/hub_requests.h"
#include "usb/seam/usb_ioctl.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

// "\\.\" and the name the hub driver reports: the path a hub is opened by.
std::u16string hubDevicePath(const std::u16string& name) {
    return boundedText(u"\\\\.\\" + name);
}

// The product string's text followed by the IDs, or, when the device has no
// product string in English or it cannot be fetched, the IDs alone. A copy
// of the product string the platform keeps stands for the string request.
std::u16string deviceLabel(WnDevice& hub, std::uint32_t port, const PortConnection& connection,
                           const std::optional<std::u16string>& platformProduct) {
    const std::uint16_t vendor = connection.idVendor();
    const std::uint16_t product = connection.idProduct();
    if (connection.iProduct() != 0 && platformProduct) {
        return boundedText(
            formatText(u"%s (VID=0x%04X PID=0x%04X)", *platformProduct, vendor, product));
    }
    if (connection.iProduct() != 0) {
        StringDescriptorEntry entry;
        entry.index = connection.iProduct();
        entry.languageId = kEnglishLanguageId;
        if (getStringDescriptor(hub, port, entry) == wn_error::kSuccess) {
            return boundedText(
                formatText(u"%s (VID=0x%04X PID=0x%04X)", *entry.text, vendor, product));
        }
    }
    return formatText(u"USB\\Vendor_%04X_Product_%04X", vendor, product);
}

// What the platform tells of a node; an empty identity when it cannot tell.
NodeIdentity askIdentity(WnDevice& device, std::uint32_t port, IdentityParts parts) {
    NodeIdentity identity;
    if (device.nodeIdentity(port, parts, identity) != wn_error::kSuccess) {
        return NodeIdentity();
    }
    return identity;
}

}  // namespace

std::u16string UsbTopology::labelFromConnection(WnDevice& hub, std::uint32_t port,
                                                const PortConnection& connection,
                                                const NodeIdentity& platform) const {
    return deviceLabel(hub, port, connection,
                       options_.labelsFromPlatform ? platform.productString : std::nullopt);
}

IdentityParts UsbTopology::identityParts() const {
    IdentityParts parts;
    parts.productString = options_.labelsFromPlatform;
    parts.extendedReport = options_.extendedIdentity;
    return parts;
}

UsbNodeIdentity UsbTopology::identityOnPort(NodeKind parentKind, std::int32_t parentOrdinal,
                                            std::uint32_t port, NodeIdentity platform,
                                            const PortConnection* connection) const {
    UsbNodeIdentity identity;
    const UsbBaseNodeInfo* parent = nullptr;
    if (parentKind == NodeKind::RootHub && parentOrdinal >= 1 &&
        static_cast<std::size_t>(parentOrdinal) <= rootHubs_.size()) {
        parent = &rootHubs_[static_cast<std::size_t>(parentOrdinal) - 1];
    } else if (parentKind == NodeKind::ExternalHub && parentOrdinal >= 1 &&
               static_cast<std::size_t>(parentOrdinal) <= externalHubs_.size()) {
        parent = &externalHubs_[static_cast<std::size_t>(parentOrdinal) - 1];
    }
    if (parent != nullptr) {
        identity.pathBus = parent->identity.pathBus;
        identity.portPath =
            (parentKind == NodeKind::RootHub ? std::to_string(identity.pathBus) + "-"
                                             : parent->identity.portPath + ".") +
            std::to_string(port);
    }
    identity.platform = std::move(platform);
    if (connection != nullptr) {
        identity.connection = connectionSummaryOf(*connection);
        identity.deviceDescriptor = connection->deviceDescriptor;
    }
    return identity;
}

WnResult UsbTopology::enumerate(EnumerationOptions options) {
    options_ = options;
    PlatformBackend* backend = backend_.get();
    if (backend == nullptr) {
        return wn_error::kNotSupported;
    }
    // A device that timed out in the last enumeration is waited for again.
    backend->timedOutDevices().clear();
    std::vector<std::u16string> paths;
    const WnResult listed = backend->hostControllerPaths(paths);
    if (listed != wn_error::kSuccess) {
        return listed;
    }
    WnResult firstOpenError = wn_error::kSuccess;
    for (const std::u16string& path : paths) {
        UsbHostControllerInfo controller;
        controller.name = boundedText(path);
        WnDevice device(backend);
        const WnResult opened = device.open(controller.name);
        if (opened == wn_error::kSuccess) {
            controller.identity.platform = askIdentity(device, 0, identityParts());
        }
        // Where the platform does not number buses, the controller's place
        // in the list stands for its bus.
        controller.identity.pathBus = controller.identity.platform.busNumber.value_or(
            static_cast<std::uint32_t>(hostControllers_.size() + 1));
        controller.identity.portPath = "usbhc" + std::to_string(controller.identity.pathBus);
        const std::int32_t ordinal = append(controller);
        if (opened != wn_error::kSuccess) {
            // The controller stays in the list without a root hub; the others
            // are still enumerated.
            if (firstOpenError == wn_error::kSuccess) {
                firstOpenError = opened;
            }
            continue;
        }
        (void)walkHub(NodeKind::HostController, device, 0, ordinal);
        device.close();
    }
    return firstOpenError;
}

WnResult UsbTopology::walkHub(NodeKind parentKind, WnDevice& parent, std::uint32_t port,
                              std::int32_t parentOrdinal, const PortConnection* connection) {
    const bool isRootHub = parentKind == NodeKind::HostController;
    std::u16string hubName;
    const WnResult named =
        isRootHub ? getRootHubName(parent, hubName) : getNodeConnectionName(parent, port, hubName);
    if (named != wn_error::kSuccess) {
        return named;
    }
    const std::u16string path = hubDevicePath(hubName);
    WnDevice hub(backend_.get());
    const WnResult opened = hub.open(path);
    if (opened != wn_error::kSuccess) {
        return opened;
    }
    NodeInformation information;
    const WnResult informed = getNodeInformation(hub, information);
    if (informed != wn_error::kSuccess) {
        hub.close();
        return informed;
    }
    // The hub's node goes in before its ports are walked, so its ordinal is
    // known to everything below it.
    NodeKind kind;
    std::int32_t ordinal;
    if (isRootHub) {
        UsbRootHubInfo node;
        node.name = path;
        node.identity.platform = askIdentity(hub, 0, identityParts());
        if (parentOrdinal >= 1 &&
            static_cast<std::size_t>(parentOrdinal) <= hostControllers_.size()) {
            node.identity.pathBus =
                hostControllers_[static_cast<std::size_t>(parentOrdinal) - 1].identity.pathBus;
        }
        node.identity.portPath = "usb" + std::to_string(node.identity.pathBus);
        node.hostControllerOrdinal = parentOrdinal;
        node.numberOfPorts = information.bNumberOfPorts;
        kind = node.kind;
        ordinal = append(node);
    } else {
        UsbExHubInfo node;
        node.name = path;
        node.identity = identityOnPort(parentKind, parentOrdinal, port,
                                       askIdentity(parent, port, identityParts()), connection);
        node.parentKind = parentKind;
        node.parentOrdinal = parentOrdinal;
        node.numberOfPorts = information.bNumberOfPorts;
        node.portNumber = static_cast<std::int32_t>(port);
        kind = node.kind;
        ordinal = append(node);
    }
    (void)walkPorts(hub, kind, ordinal, information.bNumberOfPorts);
    hub.close();
    return wn_error::kSuccess;
}

WnResult UsbTopology::walkPorts(WnDevice& hub, NodeKind hubKind, std::int32_t hubOrdinal,
                                std::int32_t numberOfPorts) {
    for (std::int32_t port = 1; port <= numberOfPorts; ++port) {
        const auto portNumber = static_cast<std::uint32_t>(port);
        PortConnection connection;
        const WnResult informed = getNodeConnectionInformationEx(hub, portNumber, connection);
        if (informed != wn_error::kSuccess) {
            // The port shows as failed; the hub's later ports are still
            // walked.
            std::vector<FailedPort>& failed =
                hubKind == NodeKind::RootHub
                    ? rootHubs_[static_cast<std::size_t>(hubOrdinal) - 1].failedPorts
                    : externalHubs_[static_cast<std::size_t>(hubOrdinal) - 1].failedPorts;
            failed.push_back({portNumber, informed});
            continue;
        }
        if (connection.connectionStatus == usb_ioctl::kNoDeviceConnected) {
            continue;
        }
        if (connection.deviceIsHub) {
            (void)walkHub(hubKind, hub, portNumber, hubOrdinal, &connection);
            continue;
        }
        UsbDeviceInfo device;
        device.identity =
            identityOnPort(hubKind, hubOrdinal, portNumber,
                           askIdentity(hub, portNumber, identityParts()), &connection);
        device.name = labelFromConnection(hub, portNumber, connection, device.identity.platform);
        device.parentKind = hubKind;
        device.parentOrdinal = hubOrdinal;
        device.portNumber = port;
        append(device);
    }
    return wn_error::kSuccess;
}

}  // namespace kavrolen
