// SPDX-License-Identifier: Apache-2.0
// The device commands: list the attached devices and write their reports.
#include <cstdio>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "base/output_file.h"
#include "base/utf_text.h"
#include "cli/cli_commands.h"
#include "cli/command_help.h"
#include "cli/command_output.h"
#include "cli/device_selector.h"
#include "cli/json_document.h"
#include "cli/node_text.h"
#include "cli/stack_session.h"
#include "cli/stack_watch.h"
#include "report/device_report.h"
#include "report/report_writer.h"
#include "report/text_encoding.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/platform_stack_model.h"
#include "usb/seam/hub_driver_backend.h"
#include "usb/serial_masking_model.h"
#include "usb/sim/recording_stack_model.h"
#include "usb/sim/simulated_stack.h"
#include "usb/topology_tree.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {
namespace {

std::string hex8(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

// The options of the device commands; each command takes the ones its help
// lists and refuses the others.
struct DeviceOptions {
    DeviceSelector selector;
    std::optional<std::string> outputPath;  // -o
    bool lf = false;
    bool crlf = false;
    bool extended = false;
    bool json = false;
    bool hubs = false;
    bool verbose = false;
    bool maskSerials = false;
    bool help = false;
    std::optional<std::chrono::milliseconds> wait;  // --wait[=SECONDS]
    std::vector<std::string> positionals;           // what is not a selector (capture's FILE)
};

enum Allowed : unsigned {
    kOutput = 1u << 0,
    kLineEnds = 1u << 1,
    kExtended = 1u << 2,
    kJson = 1u << 3,
    kHubs = 1u << 4,
    kVerbose = 1u << 5,
    kFirstPositionalIsFile = 1u << 6,
    kMaskSerials = 1u << 7,
    kWait = 1u << 8,
};

int usageError(CommandStreams streams, const char* command, const std::string& message) {
    streams.err << "kavrolen-cli: " << command << ": " << message << "\n"
                << commandUsage(command) << "\n";
    return kExitUsage;
}

// Reads the arguments; 0 and the options, or the usage error's exit code.
int readOptions(const char* command, const Arguments& args, unsigned allowed,
                CommandStreams streams, DeviceOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        if ((allowed & kFirstPositionalIsFile) && options.positionals.empty() && !arg.empty() &&
            arg[0] != '-') {
            options.positionals.push_back(arg);
            continue;
        }
        if ((allowed & kOutput) && (arg == "-o" || arg == "--output")) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usageError(streams, command, arg + " needs a file name");
            }
            if (args[i + 1] == "-") {
                return usageError(streams, command,
                                  "-o needs a file name; without -o the report goes to stdout");
            }
            if (options.outputPath) {
                return usageError(streams, command, givenTwice(arg));
            }
            options.outputPath = args[++i];
            continue;
        }
        if ((allowed & kLineEnds) && arg == "--lf") {
            options.lf = true;
            continue;
        }
        if ((allowed & kLineEnds) && arg == "--crlf") {
            options.crlf = true;
            continue;
        }
        if ((allowed & kExtended) && arg == "--extended") {
            options.extended = true;
            continue;
        }
        if ((allowed & kJson) && arg == "--json") {
            options.json = true;
            continue;
        }
        if ((allowed & kHubs) && arg == "--hubs") {
            options.hubs = true;
            continue;
        }
        if ((allowed & kVerbose) && (arg == "-v" || arg == "--verbose")) {
            options.verbose = true;
            continue;
        }
        if ((allowed & kMaskSerials) && arg == "--mask-serials") {
            options.maskSerials = true;
            continue;
        }
        std::string error;
        if (allowed & kWait) {
            const OptionArgument wait = takeWaitOption(arg, options.wait, error);
            if (wait == OptionArgument::Taken) {
                continue;
            }
            if (wait == OptionArgument::Invalid) {
                return usageError(streams, command, error);
            }
        }
        switch (takeSelectorArgument(args, i, options.selector, error)) {
            case SelectorArgument::Taken:
                continue;
            case SelectorArgument::Invalid:
                if (allowed & kFirstPositionalIsFile) {
                    return usageError(streams, command,
                                      "name the file to write, then what to capture: " + error);
                }
                return usageError(streams, command, error);
            case SelectorArgument::NotMine:
                break;
        }
        // Worded as check and decode word it: an option none of the above
        // takes is unknown here; anything else is an argument too many.
        const std::string what = arg.size() > 1 && arg[0] == '-'
                                     ? "unknown option '" + arg + "'"
                                     : "unexpected argument '" + arg + "'";
        if ((allowed & kFirstPositionalIsFile) && options.positionals.empty()) {
            return usageError(streams, command, "name the file to write (" + what + ")");
        }
        return usageError(streams, command, what);
    }
    if (options.lf && options.crlf) {
        return usageError(streams, command, "--lf and --crlf exclude each other");
    }
    if (options.outputPath && (options.lf || options.crlf)) {
        return usageError(streams, command,
                          "-o writes the bytes of the window's save (CR LF); --lf and --crlf are "
                          "for stdout");
    }
    if (options.json && (options.outputPath || options.lf || options.crlf)) {
        return usageError(streams, command, "--json writes JSON (UTF-8, LF) to stdout alone");
    }
    return 0;
}

// Says what nothing matched, on one line; exit 1.
int noMatch(CommandStreams streams, const char* command, const UsbTopology& topology,
            const DeviceSelector& selector) {
    streams.err << "kavrolen-cli: " << command << ": " << noMatchMessage(topology, selector)
                << "\n";
    return kExitFailure;
}

int finishOutput(CommandStreams streams, int status) {
    return cli::finishOutput(streams.out, streams.err, status);
}

// ---- tree -------------------------------------------------------------------

// The nodes a filter matched, which the tree marks.
using MarkedNodes = std::set<std::pair<NodeKind, std::size_t>>;

// Writes the lines of tree[at] and of everything below it; `base` is the
// depth that starts at the left margin (a subtree's first node).
void writeTreeLines(UsbTopology& topology, const std::vector<TreeEntry>& tree, std::size_t at,
                    int base, bool verbose, const MarkedNodes& marked, std::ostream& out) {
    const TreeEntry& entry = tree[at];
    const UsbBaseNodeInfo& node = nodeOf(topology, entry);
    const UsbNodeIdentity& id = node.identity;
    const int depth = entry.depth - base;
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    const std::u16string label = nodeLabel(topology, entry);
    std::string line;
    switch (entry.kind) {
        case NodeKind::HostController: {
            line = id.portPath + ": " + utf16ToUtf8(label);
            std::string extra = utf16ToUtf8(id.platform.kernelName);
            if (!id.platform.driver.empty()) {
                extra += (extra.empty() ? "" : ", ") + std::string("Driver=") +
                         utf16ToUtf8(id.platform.driver);
            }
            if (!extra.empty()) {
                line += " [" + extra + "]";
            }
            break;
        }
        case NodeKind::RootHub: {
            const std::int32_t ports = portCountOf(topology, entry);
            line = id.portPath + ": " + busDeviceText(id) + ": RootHub, " + std::to_string(ports) +
                   (ports == 1 ? " port" : " ports");
            const std::string speed = lsusbSpeedText(id);
            if (speed != "-") {
                line += ", " + speed;
            }
            break;
        }
        default: {
            line = "Port " + std::to_string(entry.port) + ": " + id.portPath + " " +
                   busDeviceText(id) + ": " + idText(id) + " " + lsusbSpeedText(id) + " " +
                   utf16ToUtf8(label);
            if (entry.kind == NodeKind::ExternalHub) {
                const std::int32_t ports = portCountOf(topology, entry);
                line += " (hub, " + std::to_string(ports) + (ports == 1 ? " port)" : " ports)");
            }
            break;
        }
    }
    if (entry.kind != NodeKind::HostController && !verbose) {
        const std::string drivers = interfaceDriversText(id.platform);
        if (!drivers.empty()) {
            line += " Driver=" + drivers;
        }
    }
    if (verbose) {
        line += serialField(topology, entry);
    }
    if (marked.count({entry.kind, entry.index}) != 0) {
        line += "  <=";  // what a filter matched, in the tree around it
    }
    out << visibleControls(indent + line) << "\n";

    if (verbose && (entry.kind == NodeKind::Device || entry.kind == NodeKind::ExternalHub)) {
        std::vector<std::uint8_t> set;
        if (topology.activeConfiguration(targetOf(entry), set) == wn_error::kSuccess) {
            // The interfaces of the active configuration, first alternate
            // setting of each, with the driver bound to it.
            for (std::size_t p = 0; p + 2 <= set.size() && set[p] >= 2 && p + set[p] <= set.size();
                 p += set[p]) {
                if (set[p + 1] != 0x04 || set[p] < 9 || set[p + 3] != 0) {
                    continue;
                }
                const std::uint8_t number = set[p + 2];
                char text[96];
                std::snprintf(text, sizeof text, "If %u: Class %02x Subclass %02x Protocol %02x",
                              number, set[p + 5], set[p + 6], set[p + 7]);
                std::string interfaceLine = indent + "    " + text;
                for (const InterfaceDriver& d : id.platform.interfaceDrivers) {
                    if (d.interfaceNumber == number) {
                        interfaceLine += ", Driver=" + utf16ToUtf8(d.driver);
                    }
                }
                out << visibleControls(interfaceLine) << "\n";
            }
        }
    }

    // Children in port order; with -v also the empty ports of a hub.
    std::vector<std::size_t> children;
    for (std::size_t next = at + 1; next < tree.size() && tree[next].depth > entry.depth; ++next) {
        if (tree[next].depth == entry.depth + 1) {
            children.push_back(next);
        }
    }
    // A port whose connection information failed shows as failed, with or
    // without -v.
    const std::vector<FailedPort>& failed = failedPortsOf(topology, entry);
    const std::string childIndent(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::int32_t ports = portCountOf(topology, entry);
    std::size_t k = 0;
    std::size_t f = 0;
    auto failedLinesBefore = [&](std::uint32_t port) {
        for (; f < failed.size() && failed[f].port < port; ++f) {
            out << childIndent << failedPortText(failed[f]) << "\n";
        }
    };
    if (verbose && entry.kind != NodeKind::HostController && ports > 0) {
        for (std::int32_t port = 1; port <= ports; ++port) {
            const auto number = static_cast<std::uint32_t>(port);
            failedLinesBefore(number);
            if (k < children.size() && tree[children[k]].port == number) {
                writeTreeLines(topology, tree, children[k++], base, verbose, marked, out);
            } else if (f < failed.size() && failed[f].port == number) {
                out << childIndent << failedPortText(failed[f++]) << "\n";
            } else {
                out << childIndent << "Port " << port << ": empty\n";
            }
        }
        failedLinesBefore(std::numeric_limits<std::uint32_t>::max());
        return;
    }
    for (const std::size_t child : children) {
        failedLinesBefore(tree[child].port);
        writeTreeLines(topology, tree, child, base, verbose, marked, out);
    }
    failedLinesBefore(std::numeric_limits<std::uint32_t>::max());
}

}  // namespace

int runList(const BackendChoice& choice, const Arguments& args, CommandStreams streams) {
    DeviceOptions options;
    if (const int code = readOptions("list", args, kJson | kHubs | kVerbose | kMaskSerials | kWait,
                                     streams, options);
        code != 0) {
        return code;
    }
    if (options.help) {
        streams.out << commandHelp("list");
        return finishOutput(streams, kExitOk);
    }
    if (options.wait && !waitForSelection(choice, streams, "list", options.selector,
                                          listScope(options.hubs), *options.wait)) {
        return kExitFailure;
    }
    std::shared_ptr<SerialMaskingStackModel> masking;
    UsbTopology topology;
    EnumerationOptions enumeration;
    enumeration.extendedIdentity = false;  // a list does not show them
    if (!enumerateChosen(choice, streams, topology, options.maskSerials ? &masking : nullptr,
                         enumeration)) {
        return kExitFailure;
    }
    const std::vector<SelectedNode> nodes =
        listedOf(selectUnmasked(topology, options.selector, listScope(options.hubs), masking),
                 options.selector, options.hubs);
    if (options.json) {
        streams.out << listJson(topology, nodes);
        return finishOutput(streams, kExitOk);
    }
    if (options.selector.choosesEverything() && topology.devices().empty() && !options.hubs) {
        streams.out << "No USB devices available.\n";
        return finishOutput(streams, kExitOk);
    }
    if (nodes.empty() && !options.selector.choosesEverything()) {
        return noMatch(streams, "list", topology, options.selector);
    }
    for (const SelectedNode& node : nodes) {
        streams.out << visibleControls(
                           listLine(topology, node, nodeLabel(topology, node.entry)) +
                           (options.verbose ? serialField(topology, node.entry) : std::string()))
                    << "\n";
    }
    return finishOutput(streams, kExitOk);
}

int runTree(const BackendChoice& choice, const Arguments& args, CommandStreams streams) {
    DeviceOptions options;
    if (const int code =
            readOptions("tree", args, kJson | kVerbose | kMaskSerials, streams, options);
        code != 0) {
        return code;
    }
    if (options.help) {
        streams.out << commandHelp("tree");
        return finishOutput(streams, kExitOk);
    }
    std::shared_ptr<SerialMaskingStackModel> masking;
    UsbTopology topology;
    // The tree's text labels devices from the platform's copy of the product
    // string, without a string request; JSON's labels and --name's match are
    // list's.
    EnumerationOptions enumeration;
    enumeration.extendedIdentity = false;
    enumeration.labelsFromPlatform = !options.json && !options.selector.nameText;
    if (!enumerateChosen(choice, streams, topology, options.maskSerials ? &masking : nullptr,
                         enumeration)) {
        return kExitFailure;
    }
    const std::vector<TreeEntry> tree = topologyTree(topology);
    // Where each node stands in the tree, by kind and index, and the
    // controller above each entry (the last entry at depth 0 before it).
    std::map<NodeKind, std::vector<std::size_t>> positions;
    std::vector<std::size_t> controllerAbove(tree.size(), 0);
    for (std::size_t at = 0; at < tree.size(); ++at) {
        std::vector<std::size_t>& ofKind = positions[tree[at].kind];
        if (ofKind.size() <= tree[at].index) {
            ofKind.resize(tree[at].index + 1, tree.size());
        }
        ofKind[tree[at].index] = at;
        controllerAbove[at] = tree[at].depth == 0 || at == 0 ? at : controllerAbove[at - 1];
    }
    const auto positionOf = [&](const TreeEntry& entry) {
        const std::vector<std::size_t>& ofKind = positions[entry.kind];
        return entry.index < ofKind.size() ? ofKind[entry.index] : tree.size();
    };
    // The whole tree; a port path shows the subtree below that node; -s and
    // -d show the controllers that hold a match, with the matches marked.
    std::vector<SelectedNode> roots;
    const DeviceSelector& selector = options.selector;
    const std::vector<SelectedNode> matches =
        selectUnmasked(topology, selector, SelectionScope::EveryNode, masking);
    if (!selector.choosesEverything() && matches.empty()) {
        return noMatch(streams, "tree", topology, selector);
    }
    // The marks: whatever the filters match in the trees shown, also below a
    // chosen node.
    MarkedNodes marked;
    if (selector.hasFilters()) {
        DeviceSelector filters = selector;
        filters.entry.reset();
        filters.portPath.reset();
        filters.all = false;
        for (const SelectedNode& m :
             selectUnmasked(topology, filters, SelectionScope::EveryNode, masking)) {
            marked.insert({m.entry.kind, m.entry.index});
        }
    }
    if (selector.portPath || selector.entry) {
        roots = matches;
    } else {
        // Under -s or -d, only the controllers with a match below them.
        std::vector<bool> holdsMatch(tree.size(), selector.choosesEverything());
        for (const SelectedNode& m : matches) {
            if (const std::size_t at = positionOf(m.entry); at < tree.size()) {
                holdsMatch[controllerAbove[at]] = true;
            }
        }
        for (std::size_t at = 0; at < tree.size(); ++at) {
            if (tree[at].kind == NodeKind::HostController && holdsMatch[at]) {
                roots.push_back({tree[at], 0});
            }
        }
    }
    if (options.json) {
        streams.out << treeJson(topology, roots, options.verbose);
        return finishOutput(streams, kExitOk);
    }
    if (tree.empty()) {
        streams.out << "No USB host controllers found.\n";
        return finishOutput(streams, kExitOk);
    }
    for (const SelectedNode& root : roots) {
        if (const std::size_t at = positionOf(root.entry); at < tree.size()) {
            // A subtree starts at the left margin.
            writeTreeLines(topology, tree, at, tree[at].depth, options.verbose, marked,
                           streams.out);
        }
    }
    return finishOutput(streams, kExitOk);
}

int runReport(const BackendChoice& choice, const Arguments& args, CommandStreams streams) {
    DeviceOptions options;
    if (const int code = readOptions("report", args,
                                     kOutput | kLineEnds | kExtended | kJson | kMaskSerials | kWait,
                                     streams, options);
        code != 0) {
        return code;
    }
    if (options.help) {
        streams.out << commandHelp("report");
        return finishOutput(streams, kExitOk);
    }
    const DeviceSelector& selector = options.selector;
    if (!selector.hasPositional() && !selector.hasFilters()) {
        return usageError(streams, "report",
                          "name a device number (from 'list'), 'all', a port path, -s, -d, "
                          "--serial, --name or --class");
    }
    if (options.wait && !waitForSelection(choice, streams, "report", selector,
                                          SelectionScope::DevicesAndHubs, *options.wait)) {
        return kExitFailure;
    }

    std::shared_ptr<SerialMaskingStackModel> masking;
    UsbTopology topology;
    // The hardware database's names and the lanes are the extended report's.
    EnumerationOptions enumeration;
    enumeration.extendedIdentity = options.extended || options.json;
    if (!enumerateChosen(choice, streams, topology, options.maskSerials ? &masking : nullptr,
                         enumeration)) {
        return kExitFailure;
    }
    // JSON holds both reports, made from one collection with the extended
    // reads.
    topology.setExtendedReport(options.extended || options.json);
    const std::vector<SelectedNode> nodes =
        selectUnmasked(topology, selector, SelectionScope::DevicesAndHubs, masking);
    if (nodes.empty() && emptySelectionFails(streams, "report", topology, selector)) {
        return kExitFailure;
    }
    for (const SelectedNode& node : nodes) {
        if (node.entry.kind == NodeKind::RootHub || node.entry.kind == NodeKind::HostController) {
            streams.err << "kavrolen-cli: report: "
                        << nodeOf(topology, node.entry).identity.portPath << " is a "
                        << (node.entry.kind == NodeKind::RootHub ? "root hub" : "host controller")
                        << "; only devices and hubs on a port have a report\n";
            return kExitFailure;
        }
    }

    std::u16string text;   // every report, for -o
    bool written = false;  // whether a report with text was written (or kept for -o)
    const LineEnds lineEnds = options.crlf ? LineEnds::CrLf : LineEnds::Lf;
    std::vector<JsonReport> reports;
    int status = kExitOk;
    for (const SelectedNode& node : nodes) {
        std::u16string report;
        DeviceSnapshot snapshot;
        // JSON makes both texts itself: the extended one with its descriptor model.
        const WnResult result = options.json
                                    ? topology.collectSnapshot(targetOf(node.entry), snapshot)
                                    : topology.buildReport(targetOf(node.entry), report, snapshot);
        if (result != wn_error::kSuccess) {
            const UsbBaseNodeInfo& n = nodeOf(topology, node.entry);
            streams.err << "kavrolen-cli: report: "
                        << (node.listNumber != 0 ? "device " + std::to_string(node.listNumber)
                                                 : "hub " + n.identity.portPath)
                        << ": the report could not be built (error " << hex8(result) << ")\n";
            status = kExitFailure;
            continue;
        }
        if (options.json) {
            // The default report of the same snapshot: every byte as the
            // text form without --extended gives it; the extended report's
            // walk fills the model that the descriptors are written from.
            JsonReport entry{node, {}, {}, {}, {}};
            ReportWriter defaultWriter;
            entry.text = deviceReportText(defaultWriter, snapshot);
            entry.model = deviceModel(snapshot, true, &entry.extendedText);
            entry.snapshot = std::move(snapshot);
            reports.push_back(std::move(entry));
            continue;
        }
        const std::u16string_view separator =
            written ? u"\r\n\r\n" : u"";  // a report ends without a line break
        written = written || !report.empty();
        if (options.outputPath) {
            text.append(separator);
            text.append(report);
            continue;
        }
        // On stdout each report is written as it is made, so that the text of
        // every report is never held at once: made again from its snapshot
        // with the strings' controls shown visibly, its lines ending in LF
        // unless --crlf (a separator holds whole CR LF pairs, so a pair is
        // never split between two writes).
        ReportWriter writer;
        writer.extendedReport = options.extended;
        std::u16string piece(separator);
        piece.append(deviceReportText(writer, withVisibleControls(std::move(snapshot))));
        streams.out << standardOutputReport(piece, lineEnds);
    }
    if (options.json) {
        streams.out << reportJson(topology, reports);
        return finishOutput(streams, status);
    }

    if (options.outputPath) {
        const std::string& outputPath = *options.outputPath;
        // The bytes a save of the window writes.
        if (std::string reason; !writeOutputFile(outputPath, toSavedReportBytes(text), reason)) {
            streams.err << "kavrolen-cli: report: cannot write '" << outputPath << "': " << reason
                        << "\n";
            return kExitFailure;
        }
        return status;
    }
    // The line break after the last report.
    if (written) {
        streams.out << standardOutputReport(u"\r\n", lineEnds);
    }
    return finishOutput(streams, status);
}

int runCapture(const BackendChoice& choice, const Arguments& args, CommandStreams streams) {
    DeviceOptions options;
    if (const int code = readOptions("capture", args, kFirstPositionalIsFile | kMaskSerials | kWait,
                                     streams, options);
        code != 0) {
        return code;
    }
    if (options.help) {
        streams.out << commandHelp("capture");
        return finishOutput(streams, kExitOk);
    }
    if (options.positionals.empty()) {
        return usageError(streams, "capture", "name the file to write");
    }
    const std::string& path = options.positionals[0];
    if (options.wait && !waitForSelection(choice, streams, "capture", options.selector,
                                          SelectionScope::DevicesAndHubs, *options.wait)) {
        return kExitFailure;
    }
    UsbStackChoice chosen = chooseStack(choice);
    if (!chosen.backend) {
        streams.err << "kavrolen-cli: " << chosen.error << "\n";
        return kExitFailure;
    }
    // A backend that answers the requests itself is recorded request by
    // request.
    std::shared_ptr<UsbStackModel> model = modelOf(chosen);
    // Masked serial numbers are recorded masked, so that the capture replays
    // to the masked text.
    std::shared_ptr<SerialMaskingStackModel> masking;
    if (options.maskSerials) {
        masking = std::make_shared<SerialMaskingStackModel>(model);
        model = masking;
    }
    auto recorder = std::make_shared<sim::RecordingUsbStackModel>(model);
    UsbTopology topology(std::make_shared<HubDriverBackend>(recorder));
    // The extended report's reads too (the BOS, the hub and HID report
    // descriptors), so that --simulate can replay either report.
    topology.setExtendedReport(true);
    topology.enumerate();
    if (const std::string notice = chosen.limitedAccessNotice(); !notice.empty()) {
        streams.err << "kavrolen-cli: " << notice << "\n";
    }
    const DeviceSelector& selector = options.selector;
    // Without a selector every hub's report is recorded too (a selector
    // names a hub by its port path only).
    const bool everything = selector.choosesEverything() || selector.all;
    // (A selector's unmasked reads are recorded too, and every one of them is
    // asked again, masked, below: the last answer is the one kept.)
    const std::vector<SelectedNode> nodes = selectUnmasked(
        topology, selector, everything ? SelectionScope::EveryNode : SelectionScope::DevicesAndHubs,
        masking);
    if (nodes.empty() && !everything) {
        return noMatch(streams, "capture", topology, selector);
    }

    // Every chosen device's report is built, as 'report all' builds them, so
    // that each request a report makes is recorded; then the hubs' reports,
    // and what list, tree and JSON ask of every node (labels, descriptions,
    // active configurations, serial numbers). (A report built on its own, 'report N', asks
    // nothing more: its string scan starts from a blank state, which fetches
    // no string that the state a previous report left would not.)
    std::size_t devices = 0;
    for (const bool hubs : {false, true}) {
        for (const SelectedNode& node : nodes) {
            const bool isHub = node.entry.kind == NodeKind::ExternalHub;
            if (isHub != hubs || (!isHub && node.entry.kind != NodeKind::Device)) {
                continue;
            }
            devices += isHub ? 0 : 1;
            std::u16string report;
            DeviceSnapshot snapshot;
            (void)topology.buildReport(targetOf(node.entry), report, snapshot);
        }
    }
    for (const TreeEntry& entry : topologyTree(topology)) {
        (void)nodeLabel(topology, entry);
        std::u16string description;
        if (entry.kind != NodeKind::RootHub) {
            (void)topology.nodeDescription(entry.kind, entry.index, description);
        }
        if (entry.kind == NodeKind::Device || entry.kind == NodeKind::ExternalHub) {
            std::vector<std::uint8_t> set;
            (void)topology.activeConfiguration(targetOf(entry), set);
            (void)serialNumberOf(topology, entry);
        }
    }

    if (std::string reason;
        !writeOutputFile(path, sim::writeFixture(recorder->recordedStack()), reason)) {
        streams.err << "kavrolen-cli: capture: cannot write '" << path << "': " << reason << "\n";
        return kExitFailure;
    }
    streams.out << "Captured " << devices << (devices == 1 ? " USB device" : " USB devices")
                << " in '" << path << "'\n";
    return finishOutput(streams, kExitOk);
}

}  // namespace kavrolen::cli
