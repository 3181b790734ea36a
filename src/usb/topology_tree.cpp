// SPDX-License-Identifier: Apache-2.0
#include "usb/topology_tree.h"

#include <algorithm>
#include <map>
#include <utility>

namespace kavrolen {
namespace {

using ParentKey = std::pair<NodeKind, std::int32_t>;  // kind, ordinal

struct Child {
    std::uint32_t port;
    NodeKind kind;
    std::size_t index;
};

void addSubtree(const std::map<ParentKey, std::vector<Child>>& children, ParentKey parent,
                int depth, std::vector<TreeEntry>& out) {
    const auto found = children.find(parent);
    if (found == children.end()) {
        return;
    }
    for (const Child& child : found->second) {
        out.push_back({child.kind, child.index, depth, child.port});
        if (child.kind == NodeKind::ExternalHub) {
            addSubtree(children,
                       {NodeKind::ExternalHub, static_cast<std::int32_t>(child.index + 1)},
                       depth + 1, out);
        }
    }
}

}  // namespace

std::vector<TreeEntry> topologyTree(const UsbTopology& topology) {
    std::map<ParentKey, std::vector<Child>> children;
    for (std::size_t i = 0; i < topology.externalHubs().size(); ++i) {
        const UsbExHubInfo& hub = topology.externalHubs()[i];
        children[{hub.parentKind, hub.parentOrdinal}].push_back(
            {static_cast<std::uint32_t>(hub.portNumber), NodeKind::ExternalHub, i});
    }
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        const UsbDeviceInfo& device = topology.devices()[i];
        children[{device.parentKind, device.parentOrdinal}].push_back(
            {static_cast<std::uint32_t>(device.portNumber), NodeKind::Device, i});
    }
    for (auto& [parent, list] : children) {
        std::stable_sort(list.begin(), list.end(),
                         [](const Child& a, const Child& b) { return a.port < b.port; });
    }
    // The root hubs of each controller, in list order.
    const std::size_t controllers = topology.hostControllers().size();
    std::vector<std::vector<std::size_t>> rootHubsOf(controllers);
    for (std::size_t r = 0; r < topology.rootHubs().size(); ++r) {
        const std::int32_t ordinal = topology.rootHubs()[r].hostControllerOrdinal;
        if (ordinal >= 1 && static_cast<std::size_t>(ordinal) <= controllers) {
            rootHubsOf[static_cast<std::size_t>(ordinal) - 1].push_back(r);
        }
    }
    std::vector<TreeEntry> out;
    for (std::size_t c = 0; c < controllers; ++c) {
        out.push_back({NodeKind::HostController, c, 0, 0});
        for (const std::size_t r : rootHubsOf[c]) {
            out.push_back({NodeKind::RootHub, r, 1, 0});
            addSubtree(children, {NodeKind::RootHub, static_cast<std::int32_t>(r + 1)}, 2, out);
        }
    }
    return out;
}

const UsbBaseNodeInfo& nodeOf(const UsbTopology& topology, const TreeEntry& entry) {
    switch (entry.kind) {
        case NodeKind::HostController:
            return topology.hostControllers().at(entry.index);
        case NodeKind::RootHub:
            return topology.rootHubs().at(entry.index);
        case NodeKind::ExternalHub:
            return topology.externalHubs().at(entry.index);
        default:
            return topology.devices().at(entry.index);
    }
}

std::int32_t portCountOf(const UsbTopology& topology, const TreeEntry& entry) {
    if (entry.kind == NodeKind::RootHub) {
        return topology.rootHubs().at(entry.index).numberOfPorts;
    }
    if (entry.kind == NodeKind::ExternalHub) {
        return topology.externalHubs().at(entry.index).numberOfPorts;
    }
    return 0;
}

const std::vector<FailedPort>& failedPortsOf(const UsbTopology& topology, const TreeEntry& entry) {
    static const std::vector<FailedPort> kNone;
    if (entry.kind == NodeKind::RootHub) {
        return topology.rootHubs().at(entry.index).failedPorts;
    }
    if (entry.kind == NodeKind::ExternalHub) {
        return topology.externalHubs().at(entry.index).failedPorts;
    }
    return kNone;
}

std::string failedPortText(const FailedPort& failed) {
    return "Port " + std::to_string(failed.port) + ": failed (error " +
           std::to_string(failed.error) + ")";
}

UsbTopology::ReportTarget targetOf(const TreeEntry& entry) {
    return {entry.kind == NodeKind::Device ? UsbTopology::ReportTarget::Kind::Device
                                           : UsbTopology::ReportTarget::Kind::ExternalHub,
            entry.index};
}

}  // namespace kavrolen
