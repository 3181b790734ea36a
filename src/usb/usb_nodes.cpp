// SPDX-License-Identifier: Apache-2.0
#include "usb/usb_nodes.h"

#include <algorithm>
#include <cstdio>

#include "base/utf_text.h"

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
    failedPorts.clear();
    return 0;
}

void UsbRootHubInfo::assign(const UsbRootHubInfo& other) {
    if (&other == this) {
        return;
    }
    assignBase(other);
    hostControllerOrdinal = other.getParentOrdinal();
    numberOfPorts = other.numberOfPorts;
    failedPorts = other.failedPorts;
}

std::int32_t UsbExHubInfo::reset() {
    UsbBaseNodeInfo::reset();
    kind = NodeKind::ExternalHub;
    parentKind = NodeKind::None;
    parentOrdinal = 0;
    numberOfPorts = 0;
    portNumber = 0;
    failedPorts.clear();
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
    failedPorts = other.failedPorts;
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

std::string lsusbSpeedText(const UsbNodeIdentity& identity) {
    if (const auto kbps = identity.platform.speedKbps) {
        if (*kbps % 1000 == 0) {
            return std::to_string(*kbps / 1000) + "M";
        }
        char text[32];
        std::snprintf(text, sizeof text, "%u.%uM", *kbps / 1000, (*kbps % 1000) / 100);
        return text;
    }
    if (!identity.connection) {
        return "-";
    }
    switch (identity.connection->Speed) {
        case 0:
            return "1.5M";
        case 1:
            return "12M";
        case 2:
            return "480M";
        case 3:
            return "5000M";
        default:
            return "-";
    }
}

std::string interfaceDriversText(const NodeIdentity& identity) {
    std::vector<std::u16string> seen;
    std::string text;
    for (const InterfaceDriver& d : identity.interfaceDrivers) {
        if (d.driver.empty() || std::find(seen.begin(), seen.end(), d.driver) != seen.end()) {
            continue;
        }
        seen.push_back(d.driver);
        // (Appended in two steps: GCC 12 at -O3 misreads "" + string as an
        // overlapping copy.)
        if (!text.empty()) {
            text += ',';
        }
        text += utf16ToUtf8(d.driver);
    }
    return text;
}

std::optional<std::string> accessTargetOf(const DeviceSnapshot& snapshot) {
    if (snapshot.location && snapshot.location->busNumber && snapshot.location->deviceNumber) {
        return "/dev" +
               usbfsNodeBelowDev(*snapshot.location->busNumber, *snapshot.location->deviceNumber);
    }
    return std::nullopt;
}

}  // namespace kavrolen
