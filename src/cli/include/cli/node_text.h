// SPDX-License-Identifier: Apache-2.0
// The words the list and tree commands show for a node: its numbers, IDs and
// its line (its speed and drivers: usb/usb_nodes.h).
#pragma once

#include <string>
#include <vector>

#include "cli/device_selector.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {

// "Bus 001 Device 005", with "---" for a number that is not known.
std::string busDeviceText(const UsbNodeIdentity& identity);

// "ID 4b56:0001", or "ID ----:----" for a node that is not on a port.
std::string idText(const UsbNodeIdentity& identity);

// The label of a node: a device's list label, a hub's label (asked of its
// parent), "RootHub" for a root hub, a controller's description.
std::u16string nodeLabel(UsbTopology& topology, const TreeEntry& entry);

// One line of 'list': "N: PATH Bus BBB Device DDD: ID vvvv:pppp SPEED LABEL"
// ('-' for N on a hub), without the line break.
std::string listLine(const UsbTopology& topology, const SelectedNode& node,
                     const std::u16string& label);

}  // namespace kavrolen::cli
