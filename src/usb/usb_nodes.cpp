// SPDX-License-Identifier: Apache-2.0
#include "usb/usb_nodes.h"

namespace kavrolen {

std::int32_t UsbBaseNodeInfo::reset() {
    kind = NodeKind::None;
    ordinal = 0;
    name.clear();
    identity = UsbNodeIdentity();
    return 0;
}

void UsbBaseNodeInfo::assignBase(const UsbBaseNodeInfo& other) {
    if (&other == this) {
        return;
    }
    kind = other.kind;
    ordinal = other.ordinal;
    name = other.name;
    identity = other.identity;
}

std::int32_t UsbHostControllerInfo::reset() {
    UsbBaseNodeInfo::reset();
    kind = NodeKind::HostController;
    return 0;
}

void UsbHostControllerInfo::assign(const UsbHostControllerInfo& other) {
    assignBase(other);
}

std::int32_t UsbRootHubInfo::reset() {
    UsbBaseNodeInfo::reset();
    kind = NodeKind::RootHub;
    hostControllerOrdinal = 0;
    numberOfPorts = 0;
    return 0;
}

void UsbRootHubInfo::assign(const UsbRootHubInfo& other) {
    if (&other == this) {
        return;
    }
    assignBase(other);
    hostControllerOrdinal = other.getParentOrdinal();
    numberOfPorts = other.numberOfPorts;
}

std::int32_t UsbExHubInfo::reset() {
    UsbBaseNodeInfo::reset();
    kind = NodeKind::ExternalHub;
    parentKind = NodeKind::None;
    parentOrdinal = 0;
    numberOfPorts = 0;
    portNumber = 0;
    return 0;
}

void UsbExHubInfo::assign(const UsbExHubInfo& other) {
    if (&other == this) {
        return;
    }
    assignBase(other);
    parentOrdinal = other.getParentOrdinal();
    parentKind = other.getParentKind();
    portNumber = other.getPortNumber();
    numberOfPorts = other.numberOfPorts;
}

std::int32_t UsbDeviceInfo::reset() {
    UsbBaseNodeInfo::reset();
    kind = NodeKind::Device;
    parentKind = NodeKind::None;
    parentOrdinal = 0;
    portNumber = 0;
    return 0;
}

void UsbDeviceInfo::assign(const UsbDeviceInfo& other) {
    if (&other == this) {
        return;
    }
    assignBase(other);
    parentOrdinal = other.getParentOrdinal();
    parentKind = other.getParentKind();
    portNumber = other.getPortNumber();
}

}  // namespace kavrolen
