// SPDX-License-Identifier: Apache-2.0
#include "cli/node_text.h"

#include <algorithm>
#include <cstdio>

#include "base/utf_text.h"
#include "report/device_report.h"

namespace kavrolen::cli {

std::string busDeviceText(const UsbNodeIdentity& identity) {
    return kavrolen::busDeviceText(identity.platform.busNumber, identity.platform.deviceNumber);
}

std::string idText(const UsbNodeIdentity& identity) {
    if (!identity.connection) {
        return "ID ----:----";
    }
    char text[32];
    std::snprintf(text, sizeof text, "ID %04x:%04x", identity.idVendor(), identity.idProduct());
    return text;
}

std::u16string nodeLabel(UsbTopology& topology, const TreeEntry& entry) {
    std::u16string label;
    switch (entry.kind) {
        case NodeKind::Device:
            return topology.devices().at(entry.index).name;
        case NodeKind::ExternalHub:
            (void)topology.hubLabel(entry.index, label);
            return label;
        case NodeKind::RootHub:
            return u"RootHub";
        default:
            (void)topology.nodeDescription(NodeKind::HostController, entry.index, label);
            return label;
    }
}

std::string nodeLine(const UsbTopology& topology, const SelectedNode& node,
                     const std::u16string& label) {
    const UsbNodeIdentity& id = nodeOf(topology, node.entry).identity;
    return id.portPath + " " + busDeviceText(id) + ": " + idText(id) + " " + lsusbSpeedText(id) +
           " " + utf16ToUtf8(label);
}

std::string listLine(const UsbTopology& topology, const SelectedNode& node,
                     const std::u16string& label) {
    const std::string number = node.listNumber != 0 ? std::to_string(node.listNumber) : "-";
    return number + ": " + nodeLine(topology, node, label);
}

namespace {

// The serial number's request: its result, and the text when it succeeded.
WnResult readSerialNumber(UsbTopology& topology, const TreeEntry& entry, std::u16string& serial) {
    if (entry.kind != NodeKind::Device && entry.kind != NodeKind::ExternalHub) {
        return wn_error::kNoData;
    }
    const UsbTopology::ReportTarget target{entry.kind == NodeKind::Device
                                               ? UsbTopology::ReportTarget::Kind::Device
                                               : UsbTopology::ReportTarget::Kind::ExternalHub,
                                           entry.index};
    return topology.serialNumber(target, serial);
}

}  // namespace

std::optional<std::u16string> serialNumberOf(UsbTopology& topology, const TreeEntry& entry) {
    std::u16string serial;
    if (readSerialNumber(topology, entry, serial) != wn_error::kSuccess) {
        return std::nullopt;
    }
    return serial;
}

std::string serialField(UsbTopology& topology, const TreeEntry& entry) {
    std::u16string serial;
    const WnResult result = readSerialNumber(topology, entry, serial);
    if (result == wn_error::kNoData) {
        return {};
    }
    return " Serial=" + (result == wn_error::kSuccess ? utf16ToUtf8(serial) : std::string("?"));
}

}  // namespace kavrolen::cli
