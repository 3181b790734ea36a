// SPDX-License-Identifier: Apache-2.0
// The JSON documents of 'list --json', 'tree --json' and 'report --json'
// (docs/json.md, docs/kavrolen.schema.json). Each is made from the enumerated
// topology and, for reports, from the very snapshot the report text was made
// from; nothing is read back from report text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/device_selector.h"
#include "descriptors/descriptor_model.h"
#include "report/device_snapshot.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {

// The version of the documents' layout; it grows when a member changes its
// meaning or goes away (new members may appear without it).
inline constexpr int kJsonFormatVersion = 2;

// The nodes chosen for 'list --json', in their order.
std::string listJson(UsbTopology& topology, const std::vector<SelectedNode>& nodes);

// The tree below every controller, or below each chosen node.
std::string treeJson(UsbTopology& topology, const std::vector<SelectedNode>& roots, bool verbose);

// One report of 'report --json': the node, the default and the extended
// report text, and the snapshot both were made from.
struct JsonReport {
    SelectedNode node;
    std::u16string text;
    std::u16string extendedText;
    DeviceSnapshot snapshot;
    // The descriptor model of the extended report's walk of `snapshot`
    // (deviceModel), when that walk also made extendedText; without it the
    // document makes one from the snapshot.
    std::optional<descriptors::DeviceModel> model;
};
std::string reportJson(UsbTopology& topology, const std::vector<JsonReport>& reports);

// A node as 'list --json' writes it, as JSON text on one line: 'watch' keeps
// it from the time the node was seen, for the line that tells it went.
std::string nodeJsonText(UsbTopology& topology, const SelectedNode& node);

// One line of 'watch --json', with its line break: the header, the time, the
// action ("add" or "remove") and the node (text from nodeJsonText).
std::string watchJsonLine(const std::string& time, const char* action, const std::string& nodeText);

}  // namespace kavrolen::cli
