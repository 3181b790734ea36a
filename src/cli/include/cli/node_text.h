// SPDX-License-Identifier: Apache-2.0
// The words the list and tree commands show for a node: its numbers, IDs and
// its line (its speed and drivers: usb/usb_nodes.h).
#pragma once

#include <optional>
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

// A node as 'list' and 'watch' show it: "PATH Bus BBB Device DDD: ID
// vvvv:pppp SPEED LABEL".
std::string nodeLine(const UsbTopology& topology, const SelectedNode& node,
                     const std::u16string& label);

// One line of 'list': "N: PATH Bus BBB Device DDD: ID vvvv:pppp SPEED LABEL"
// ('-' for N on a hub), without the line break.
std::string listLine(const UsbTopology& topology, const SelectedNode& node,
                     const std::u16string& label);

// The serial number of a hub or device on a port (UsbTopology::serialNumber),
// or nothing: for any other node, for a device without one (iSerialNumber
// 0), and for one whose string cannot be read.
std::optional<std::u16string> serialNumberOf(UsbTopology& topology, const TreeEntry& entry);

// What -v adds to the line of a hub or device of 'list' and 'tree':
// " Serial=TEXT", or " Serial=?" when its string cannot be read; nothing for
// a node without a serial number.
std::string serialField(UsbTopology& topology, const TreeEntry& entry);

}  // namespace kavrolen::cli
