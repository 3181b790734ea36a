// SPDX-License-Identifier: Apache-2.0
// The enumerated nodes in tree order, for views that show the tree rather
// than the device list: each host controller, its root hub, and below the
// root hub, port by port, what is plugged in, with a hub's subtree right
// after the hub.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "usb/usb_topology.h"

namespace kavrolen {

struct TreeEntry {
    NodeKind kind = NodeKind::None;
    std::size_t index = 0;   // in the list of its kind
    int depth = 0;           // 0 a controller, 1 a root hub, 2 on a root hub's port, ...
    std::uint32_t port = 0;  // on the parent hub; 0 for controllers and root hubs
};

std::vector<TreeEntry> topologyTree(const UsbTopology& topology);

// The node an entry names.
const UsbBaseNodeInfo& nodeOf(const UsbTopology& topology, const TreeEntry& entry);

// The report target of a device or external hub entry.
UsbTopology::ReportTarget targetOf(const TreeEntry& entry);

// The number of ports of a root or external hub entry (0 for other kinds).
std::int32_t portCountOf(const UsbTopology& topology, const TreeEntry& entry);

// The ports of a root or external hub entry whose connection information
// failed, in port order (none for other kinds).
const std::vector<FailedPort>& failedPortsOf(const UsbTopology& topology, const TreeEntry& entry);

// How a failed port reads in a tree: "Port 3: failed (error 31)".
std::string failedPortText(const FailedPort& failed);

}  // namespace kavrolen
