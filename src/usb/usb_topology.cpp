// SPDX-License-Identifier: Apache-2.0
#include "usb/usb_topology.h"

#include "report/device_report.h"

namespace kavrolen {
namespace {

template <class Node>
std::int32_t appendTo(std::vector<Node>& list, const Node& node) {
    Node copy(node);
    copy.ordinal = list.empty() ? 1 : list.back().ordinal + 1;
    list.push_back(copy);
    return copy.ordinal;
}

// A copy of list[ordinal - 1], or null when the ordinal names no node.
template <class Node>
std::unique_ptr<UsbBaseNodeInfo> copyAt(const std::vector<Node>& list, std::int32_t ordinal) {
    if (ordinal < 1 || static_cast<std::size_t>(ordinal) > list.size()) {
        return nullptr;
    }
    return std::make_unique<Node>(list[static_cast<std::size_t>(ordinal) - 1]);
}

}  // namespace

void UsbTopology::clear() {
    hostControllers_.clear();
    rootHubs_.clear();
    externalHubs_.clear();
    devices_.clear();
}

std::int32_t UsbTopology::append(const UsbHostControllerInfo& node) {
    return appendTo(hostControllers_, node);
}

std::int32_t UsbTopology::append(const UsbRootHubInfo& node) {
    return appendTo(rootHubs_, node);
}

std::int32_t UsbTopology::append(const UsbExHubInfo& node) {
    return appendTo(externalHubs_, node);
}

std::int32_t UsbTopology::append(const UsbDeviceInfo& node) {
    return appendTo(devices_, node);
}

std::unique_ptr<UsbBaseNodeInfo> UsbTopology::parentOf(const UsbBaseNodeInfo* node) const {
    if (node == nullptr) {
        return nullptr;
    }
    switch (node->kind) {
        case NodeKind::RootHub:
            return copyAt(hostControllers_, node->getParentOrdinal());
        case NodeKind::ExternalHub:
        case NodeKind::Device:
            switch (node->getParentKind()) {
                case NodeKind::RootHub:
                    return copyAt(rootHubs_, node->getParentOrdinal());
                case NodeKind::ExternalHub:
                    return copyAt(externalHubs_, node->getParentOrdinal());
                default:
                    return nullptr;
            }
        default:  // a host controller has no parent; an unknown kind has none either
            return nullptr;
    }
}

WnResult UsbTopology::buildDeviceReport(std::size_t index, std::u16string& report) {
    DeviceSnapshot snapshot;
    const WnResult collected = collectSnapshot(index, snapshot);
    if (collected != wn_error::kSuccess) {
        return collected;
    }
    report = deviceReportText(reportWriter_, snapshot);
    return wn_error::kSuccess;
}

std::vector<UsbTopology::ReportTarget> UsbTopology::reportTargets() const {
    std::vector<ReportTarget> targets;
    for (std::size_t i = 0; i < devices().size(); ++i) {
        targets.push_back({ReportTarget::Kind::Device, i});
    }
    for (std::size_t i = 0; i < externalHubs().size(); ++i) {
        targets.push_back({ReportTarget::Kind::ExternalHub, i});
    }
    return targets;
}

WnResult UsbTopology::buildReport(ReportTarget target, std::u16string& report,
                                  DeviceSnapshot& snapshot) {
    DeviceSnapshot collected;
    const WnResult result = collectSnapshot(target, collected);
    if (result != wn_error::kSuccess) {
        return result;
    }
    report = deviceReportText(reportWriter_, collected);
    snapshot = std::move(collected);
    return wn_error::kSuccess;
}

}  // namespace kavrolen
