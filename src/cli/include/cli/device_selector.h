// SPDX-License-Identifier: Apache-2.0
// Choosing devices and hubs on the command line. The forms, which every
// device command takes:
//
//   N                      entry N of the device list, numbered from 1 as
//                          'list' and the window's drop-down list number it
//   all                    every device (the same as giving nothing)
//   PATH                   the node with that port path: "1-1.3" a hub or a
//                          device, "usb1" a root hub, "usbhc1" a controller
//   -s [[bus]:][devnum]    devices with that bus and/or device number
//                          (decimal, either side may be left out)
//   -d [vendor]:[product]  devices with those IDs (hex, either side may be
//                          left out)
//   --serial TEXT          devices whose serial number holds TEXT
//   --name TEXT            devices whose label (product string and IDs, as
//                          'list' shows it) holds TEXT
//   --class CLASS          devices of that class, or with an interface of
//                          it in the active configuration: a code in hex
//                          (03, 0x03) or a name (hid, hub, mass-storage, ...)
//
// TEXT is compared without regard to the case of ASCII letters. -s and -d
// mean what they mean to lsusb; given together, a node must match every
// filter, and N or PATH as well. --serial, --name and --class choose only
// hubs and devices on a port. Nodes are chosen in tree order, which for
// devices is the order of the device list.
//
// Typical use in a command:
//   DeviceSelector selector;
//   for (i over args)
//       switch (takeSelectorArgument(args, i, selector, error)) { ... }
//   const std::vector<SelectedNode> nodes = selectNodes(topology, selector, scope);
//   if (nodes.empty()) { err << "kavrolen-cli: " << noMatchMessage(selector); return 1; }
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "usb/topology_tree.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {

struct DeviceSelector {
    // The positional argument: a number, "all" or a port path.
    std::optional<std::size_t> entry;  // N, from 1
    std::optional<std::string> portPath;
    bool all = false;
    // -s: the text as given, and its parts.
    std::optional<std::string> busDeviceText;
    std::optional<std::uint32_t> bus;
    std::optional<std::uint32_t> deviceNumber;
    // -d: the text as given, and its parts.
    std::optional<std::string> vendorProductText;
    std::optional<std::uint16_t> vendor;
    std::optional<std::uint16_t> product;
    // --serial and --name: the text as given.
    std::optional<std::string> serialText;
    std::optional<std::string> nameText;
    // --class: the text as given, and the class code it names.
    std::optional<std::string> classText;
    std::uint8_t classCode = 0;

    bool hasPositional() const { return entry || portPath || all; }
    // True when a filter (-s, -d, --serial, --name, --class) is given.
    bool hasFilters() const {
        return busDeviceText || vendorProductText || serialText || nameText || classText;
    }
    // True when nothing narrows the choice: every node is chosen.
    bool choosesEverything() const;
};

enum class SelectorArgument {
    NotMine,  // not a selector: the command reads it itself
    Taken,    // read into the selector; `i` is on its last word
    Invalid,  // a selector, but wrong: `error` says why (a usage error)
};

// Reads the selector that starts at args[i], if it is one: "-s X", "-d X"
// (also "-sX", "-dX", "--bus-device=X", "--id=X"), "--serial X", "--name X",
// "--class X" (also "--serial=X" ...) or a positional N, "all" or port path
// (anything else that does not start with '-').
SelectorArgument takeSelectorArgument(const Arguments& args, std::size_t& i,
                                      DeviceSelector& selector, std::string& error);

// Which nodes a command may choose.
enum class SelectionScope {
    Devices,         // devices only: list without --hubs
    DevicesAndHubs,  // a port path may also name an external hub: report, capture
    EveryNode,       // every node, root hubs and controllers too: list --hubs, tree
};

struct SelectedNode {
    TreeEntry entry;
    // The entry's number in the device list (from 1); 0 for a hub or controller.
    std::size_t listNumber = 0;
};

// The chosen nodes in tree order. A port path chooses its node in every
// scope (also a root hub or controller, which the caller may refuse).
// --serial, --name and --class ask the stack (for the serial number, a hub's
// label, the active configuration).
std::vector<SelectedNode> selectNodes(UsbTopology& topology, const DeviceSelector& selector,
                                      SelectionScope scope);

// What 'list' and 'watch' choose from: with `hubs` every node, else devices.
SelectionScope listScope(bool hubs);
// Of the nodes chosen from listScope(hubs), those 'list' and 'watch' show:
// devices, with `hubs` the root hubs and hubs too (without it only a hub a
// port path names), never a controller.
std::vector<SelectedNode> listedOf(std::vector<SelectedNode> nodes, const DeviceSelector& selector,
                                   bool hubs);

// Whether the node of a tree entry matches every filter (true when none is
// given).
bool matchesFilters(UsbTopology& topology, const TreeEntry& entry, const DeviceSelector& selector);

// "device 7", "port path 1-9", "-s 3:", "-d :0001", "--serial A1",
// "--name board", "--class hid", joined with " and ":
// what the user asked for, for the message when nothing matches.
std::string describeSelector(const DeviceSelector& selector);

// The one-line message when nothing matches, e.g. "no USB device matches
// -d :0001 (5 devices found)".
std::string noMatchMessage(const UsbTopology& topology, const DeviceSelector& selector);

}  // namespace kavrolen::cli
