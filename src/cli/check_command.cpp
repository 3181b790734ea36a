// SPDX-License-Identifier: Apache-2.0
// check: the descriptor checker on the devices of the USB stack, or on raw
// descriptor bytes (a firmware's descriptor arrays) read as decode reads them.
#include <cstdio>
#include <istream>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "base/utf_text.h"
#include "checker/descriptor_check.h"
#include "cli/cli_commands.h"
#include "cli/command_help.h"
#include "cli/command_output.h"
#include "cli/descriptor_input.h"
#include "cli/device_selector.h"
#include "cli/node_text.h"
#include "cli/stack_session.h"
#include "cli/stack_watch.h"
#include "descriptors/field_recorder.h"
#include "report/descriptor_walker.h"
#include "report/device_report.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/topology_tree.h"
#include "usb/usb_nodes.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {
namespace {

constexpr const char* kCheckUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] check N|all|PATH [-s [[bus]:][devnum]]\n"
    "                          [-d [vendor]:[product]] [--serial TEXT] [--name TEXT]\n"
    "                          [--class CLASS] [--hubs] [--json] [--strict]\n"
    "                          [--wait[=SECONDS]]\n"
    "       kavrolen-cli check --decode FILE|- [--speed low|full|high|super|super+]\n"
    "                          [--hex|--binary|--c|--ihex|--srec] [--symbol NAME]...\n"
    "                          [--at ADDRESS --length N] [--json] [--strict]\n";

constexpr const char* kCheckHelpText =
    "Checks a device's descriptors rule by rule and writes what is wrong, grouped\n"
    "by buffer, one finding per line: the offset of the descriptor and of the\n"
    "field, the severity, the rule, what was found and what is allowed, and the\n"
    "section of the USB standard. The rules are listed in\n" KAVROLEN_INSTALLED_DOCS
    "check-rules.md.gz.\n"
    "\n"
    "The devices are chosen as report chooses them: N a device number from\n"
    "'list', 'all' every device, PATH a port path (a hub's path checks the hub),\n"
    "-s [[bus]:][devnum] and -d [vendor]:[product] as lsusb takes them,\n"
    "--serial TEXT, --name TEXT and --class CLASS as 'list --help' tells; given\n"
    "together, a device must match every one; --hubs adds the hubs, as list\n"
    "does. Each device is named by its number, port path and bus and device\n"
    "numbers. The check reads what the extended report reads, the BOS descriptor\n"
    "set, the hub descriptor and the HID report descriptors among it, and every\n"
    "ERROR line of the device's report is a finding.\n"
    "\n"
    "What the system refused to read for want of access (without root, the\n"
    "strings beyond those the kernel keeps, the device qualifier) says nothing\n"
    "of the device: it is a note, \"not checked: needs access to\n"
    "/dev/bus/usb/BBB/DDD\", and the summary counts it.\n"
    "\n"
    "With --decode, FILE holds raw descriptor bytes as decode reads them: a\n"
    "device descriptor, a device qualifier, configuration and other speed\n"
    "configuration sets, a BOS set and string descriptors, in any order; the\n"
    "offsets count from the first byte read (of the first array or symbol).\n"
    "\n"
    "%INPUT%"
    "\n"
    "Options:\n"
    "  --decode FILE  check raw descriptor bytes ('-' reads stdin)\n"
    "  --hubs         check the hubs too\n"
    "  --speed SPEED  the speed the device runs at (with --decode); without it,\n"
    "                 a value is an error only when no speed that bcdUSB allows\n"
    "                 accepts it\n"
    "  --json         write the findings as JSON\n"
    "  --strict       warnings fail the check too\n"
    "  --wait[=SECONDS]\n"
    "                 first wait until the chosen device is attached and its\n"
    "                 descriptors can be read: at most SECONDS (30 without a\n"
    "                 value), then exit 1 with a message (see list --help)\n"
    "\n"
    "Examples:\n"
    "  kavrolen-cli check all\n"
    "  kavrolen-cli check 1-1.3 --json\n"
    "  kavrolen-cli check -d 4b56: --strict\n"
    "  flash-board && kavrolen-cli check -d 1209:0001 --wait=10 --strict\n"
    "  kavrolen-cli check --decode firmware/descriptors.bin --speed high\n"
    "  kavrolen-cli check --decode src/usb_descriptors.c --strict\n"
    "  kavrolen-cli check --decode build/firmware.elf --symbol desc_device \\\n"
    "                     --symbol desc_fs_configuration --speed full\n"
    "\n"
    "Exit status: 0 when no error was found (warnings and notes alone: 0 unless\n"
    "--strict), 3 when one was, 1 when the input or a device could not be read\n"
    "or nothing matches the selectors (within the time of --wait), 2 for a\n"
    "usage error.\n";

struct CheckOptions {
    DeviceSelector selector;
    bool decode = false;
    DescriptorInputOptions input;
    bool inputOptions = false;  // an input option was given
    std::optional<check::UsbSpeed> speed;
    bool json = false;
    std::optional<std::chrono::milliseconds> wait;  // --wait[=SECONDS]
    bool strict = false;
    bool hubs = false;
};

int usageError(std::ostream& err, const std::string& message) {
    err << "kavrolen-cli: check: " << message << '\n' << kCheckUsage;
    return kExitUsage;
}

std::string offsetText(const std::optional<std::size_t>& offset) {
    char text[24];
    if (!offset) {
        return "-";
    }
    std::snprintf(text, sizeof text, "0x%04zX", *offset);
    return text;
}

// One checked source: a device or hub of the stack, or the raw input.
struct CheckedSource {
    // "Device 3: 1-1.2 Bus 001 Device 005: label", "Hub 1-1 Bus 001 Device 002:
    // label" or the file name
    std::string title;
    std::optional<std::size_t> device;  // its number in the device list; none for a hub
    std::string portPath;
    std::optional<std::uint32_t> bus;
    std::optional<std::uint32_t> deviceNumber;
    std::string label;
    std::vector<check::Finding> findings;
    // The ERROR lines of the device's default and extended reports.
    std::vector<check::ReportedError> reportErrors;
};

std::string countsText(const std::vector<check::Finding>& findings) {
    const std::size_t errors = check::countSeverity(findings, check::Severity::Error);
    const std::size_t warnings = check::countSeverity(findings, check::Severity::Warning);
    const std::size_t notes = check::countSeverity(findings, check::Severity::Note);
    if (errors + warnings + notes == 0) {
        return "no findings";
    }
    auto part = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = part(errors, "error", "errors") + ", " +
                       part(warnings, "warning", "warnings") + ", " + part(notes, "note", "notes");
    if (const std::size_t unchecked = check::countNotChecked(findings); unchecked > 0) {
        text += " (" + part(unchecked, "part", "parts") + " not checked for want of access)";
    }
    return text;
}

void writeHuman(std::ostream& out, const CheckedSource& source) {
    out << visibleControls(source.title) << ": " << countsText(source.findings) << '\n';
    const check::BufferRef* group = nullptr;
    for (const check::Finding& f : source.findings) {
        if (group == nullptr || group->kind != f.buffer.kind || group->index != f.buffer.index) {
            group = &f.buffer;
            out << "  " << check::bufferName(f.buffer);
            if (f.buffer.kind != check::BufferKind::Strings && f.buffer.length > 0) {
                out << " (" << f.buffer.length << " bytes at " << offsetText(f.buffer.start) << ")";
            }
            out << ":\n";
        }
        out << "    " << visibleControls(check::findingLine(f)) << '\n';
    }
}

const char* bufferKindName(check::BufferKind kind) {
    switch (kind) {
        case check::BufferKind::Device:
            return "device";
        case check::BufferKind::Qualifier:
            return "qualifier";
        case check::BufferKind::Configuration:
            return "configuration";
        case check::BufferKind::OtherSpeedConfiguration:
            return "other-speed-configuration";
        case check::BufferKind::Bos:
            return "bos";
        case check::BufferKind::Strings:
            return "strings";
        case check::BufferKind::Hub:
            return "hub";
        case check::BufferKind::HidReport:
            return "hid-report";
        case check::BufferKind::Input:
            return "input";
    }
    return "input";
}

nlohmann::ordered_json offsetJson(const std::optional<std::size_t>& o) {
    return o ? nlohmann::ordered_json(*o) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json findingsJson(const std::vector<check::Finding>& findings) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const check::Finding& f : findings) {
        nlohmann::ordered_json item;
        item["severity"] = std::string(check::severityName(f.severity));
        item["rule"] = std::string(check::ruleInfo(f.rule).id);
        item["buffer"] = {{"kind", bufferKindName(f.buffer.kind)},
                          {"index", f.buffer.index},
                          {"offset", f.buffer.start},
                          {"length", f.buffer.length}};
        item["descriptorOffset"] = offsetJson(f.descriptorOffset);
        item["fieldOffset"] = offsetJson(f.fieldOffset);
        item["message"] = f.message;
        item["reference"] = f.reference;
        list.push_back(std::move(item));
    }
    return list;
}

void addCounts(nlohmann::ordered_json& object, const std::vector<check::Finding>& findings) {
    object["errors"] = check::countSeverity(findings, check::Severity::Error);
    object["warnings"] = check::countSeverity(findings, check::Severity::Warning);
    object["notes"] = check::countSeverity(findings, check::Severity::Note);
    object["notChecked"] = check::countNotChecked(findings);
}

// Writes the sources and returns the exit status for the findings.
int writeResults(const CheckOptions& options, const std::vector<CheckedSource>& sources,
                 bool decoded, CommandStreams streams) {
    std::vector<check::Finding> all;
    for (const CheckedSource& s : sources) {
        all.insert(all.end(), s.findings.begin(), s.findings.end());
    }
    if (options.json) {
        nlohmann::ordered_json root;
        if (decoded) {
            root["input"] = sources.front().title;
            root["speed"] =
                options.speed
                    ? nlohmann::ordered_json(std::string(check::speedName(*options.speed)))
                    : nlohmann::ordered_json(nullptr);
            addCounts(root, all);
            root["findings"] = findingsJson(all);
        } else {
            nlohmann::ordered_json devices = nlohmann::ordered_json::array();
            for (const CheckedSource& s : sources) {
                nlohmann::ordered_json device;
                device["device"] =
                    s.device ? nlohmann::ordered_json(*s.device) : nlohmann::ordered_json(nullptr);
                device["portPath"] = s.portPath;
                device["bus"] =
                    s.bus ? nlohmann::ordered_json(*s.bus) : nlohmann::ordered_json(nullptr);
                device["deviceNumber"] = s.deviceNumber ? nlohmann::ordered_json(*s.deviceNumber)
                                                        : nlohmann::ordered_json(nullptr);
                device["label"] = s.label;
                addCounts(device, s.findings);
                device["findings"] = findingsJson(s.findings);
                nlohmann::ordered_json errors = nlohmann::ordered_json::array();
                for (const check::ReportedError& e : s.reportErrors) {
                    const auto held = check::findingOfReportError(s.findings, e);
                    errors.push_back(
                        {{"line", e.line},
                         {"buffer", {{"kind", bufferKindName(e.kind)}, {"index", e.index}}},
                         {"descriptorOffset", offsetJson(e.offset)},
                         {"finding",
                          held ? nlohmann::ordered_json(*held) : nlohmann::ordered_json(nullptr)}});
                }
                device["reportErrors"] = std::move(errors);
                devices.push_back(std::move(device));
            }
            addCounts(root, all);
            root["devices"] = std::move(devices);
        }
        streams.out << jsonWithEscapedControls(jsonDocumentText(root));
    } else {
        for (const CheckedSource& s : sources) {
            writeHuman(streams.out, s);
        }
        if (sources.size() > 1) {
            streams.out << sources.size() << (sources.size() == 1 ? " device" : " devices")
                        << " checked: " << countsText(all) << '\n';
        }
    }
    streams.out.flush();
    if (!streams.out) {
        streams.err << "kavrolen-cli: check: cannot write the findings\n";
        return kExitFailure;
    }
    const bool failed = check::countSeverity(all, check::Severity::Error) > 0 ||
                        (options.strict && check::countSeverity(all, check::Severity::Warning) > 0);
    return failed ? kExitFindings : kExitOk;
}

// The model of the configuration sets found in raw input, each walked as the
// extended report walks a device's configuration, so that the rules that read
// the model judge a firmware's sets as they judge a device's.
descriptors::DeviceModel modelOfConfigurations(const check::DescriptorSet& set) {
    descriptors::DeviceModel model;
    descriptors::FieldRecorder recorder(model);
    ReportWriter writer;
    writer.extendedReport = true;
    writer.recorder = &recorder;
    writer.recordErrors = false;
    const StringList noStrings;
    for (const check::CheckedBuffer& buffer : set.configurations) {
        writer.walkedBuffer = buffer.kind == check::BufferKind::OtherSpeedConfiguration
                                  ? ReportBuffer::OtherSpeedConfiguration
                                  : ReportBuffer::Configuration;
        writer.walkedIndex = buffer.index;
        walkDescriptors(writer, buffer.bytes, noStrings);
    }
    return model;
}

int checkDecoded(const CheckOptions& options, CommandStreams streams) {
    std::vector<std::uint8_t> bytes;
    if (const int status = readDescriptorInput(options.input, "check", kCheckUsage, streams, bytes);
        status != kExitOk) {
        return status;
    }
    const std::string name = inputName(options.input);
    check::DescriptorSet set =
        check::descriptorSetOfRawInput(ByteView(bytes.data(), bytes.size()), options.speed);
    const descriptors::DeviceModel model = modelOfConfigurations(set);
    set.model = &model;
    CheckedSource source;
    source.title = name;
    source.findings = check::checkDescriptorSet(set);
    return writeResults(options, {source}, true, streams);
}

int checkDevices(const BackendChoice& choice, const CheckOptions& options, CommandStreams streams) {
    if (options.wait && !waitForSelection(choice, streams, "check", options.selector,
                                          SelectionScope::DevicesAndHubs, *options.wait)) {
        return kExitFailure;
    }
    UsbTopology topology;
    if (!enumerateChosen(choice, streams, topology)) {
        return kExitFailure;
    }
    // The collection reads what the extended report reads: the BOS set, the
    // hub descriptor, the HID report descriptors and every string.
    topology.setExtendedReport(true);
    const DeviceSelector& selector = options.selector;
    std::vector<SelectedNode> nodes =
        selectNodes(topology, selector,
                    options.hubs ? SelectionScope::EveryNode : SelectionScope::DevicesAndHubs);
    // --hubs adds the hubs on a port; root hubs and controllers have no
    // descriptors of their own to check (unless a port path names one).
    std::erase_if(nodes, [&](const SelectedNode& n) {
        return options.hubs && !selector.portPath &&
               (n.entry.kind == NodeKind::RootHub || n.entry.kind == NodeKind::HostController);
    });
    if (nodes.empty() && emptySelectionFails(streams, "check", topology, selector)) {
        return kExitFailure;
    }
    for (const SelectedNode& node : nodes) {
        if (node.entry.kind == NodeKind::RootHub || node.entry.kind == NodeKind::HostController) {
            streams.err << "kavrolen-cli: check: " << nodeOf(topology, node.entry).identity.portPath
                        << " is a "
                        << (node.entry.kind == NodeKind::RootHub ? "root hub" : "host controller")
                        << "; only devices and hubs on a port have descriptors to check\n";
            return kExitFailure;
        }
    }
    std::vector<CheckedSource> sources;
    bool unreadable = false;
    for (const SelectedNode& node : nodes) {
        const bool hub = node.entry.kind == NodeKind::ExternalHub;
        const UsbNodeIdentity& identity = nodeOf(topology, node.entry).identity;
        const std::string& portPath = identity.portPath;
        const std::string name =
            hub ? "hub " + portPath : "device " + std::to_string(node.listNumber);
        DeviceSnapshot snapshot;
        const UsbTopology::ReportTarget target{hub ? UsbTopology::ReportTarget::Kind::ExternalHub
                                                   : UsbTopology::ReportTarget::Kind::Device,
                                               node.entry.index};
        const WnResult result = topology.collectSnapshot(target, snapshot);
        if (result != wn_error::kSuccess) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", result);
            streams.err << "kavrolen-cli: check: " << name
                        << ": the descriptors could not be collected (error " << code << ")\n";
            unreadable = true;
            continue;
        }
        std::u16string label;
        if (hub) {
            (void)topology.hubLabel(node.entry.index, label);
        } else {
            (void)topology.deviceLabelAt(node.entry.index, label);
        }
        CheckedSource source;
        if (!hub) {
            source.device = node.listNumber;
        }
        source.portPath = portPath;
        source.bus = identity.platform.busNumber;
        source.deviceNumber = identity.platform.deviceNumber;
        source.label = utf16ToUtf8(label);
        source.title = (hub ? "Hub " : "Device " + std::to_string(node.listNumber) + ": ") +
                       portPath + " " + busDeviceText(identity) + ": " + source.label;
        // The rules that read a layout the report decodes (hub descriptors,
        // video and audio entities, HID items) read the extended model.
        check::SnapshotCheck checked =
            check::checkCollectedSnapshot(snapshot, deviceModel(snapshot, true),
                                          reportErrors(snapshot), accessTargetOf(snapshot));
        source.findings = std::move(checked.findings);
        source.reportErrors = std::move(checked.reportErrors);
        sources.push_back(std::move(source));
    }
    const int status = writeResults(options, sources, false, streams);
    return unreadable && status == kExitOk ? kExitFailure : status;
}

}  // namespace

int runCheck(const BackendChoice& backend, const Arguments& args, CommandStreams streams) {
    CheckOptions options;
    bool selected = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--decode") {
            // An empty name is no file: it is refused before anything is read.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usageError(streams.err, "--decode needs a file ('-' for stdin)");
            }
            if (options.decode) {
                return usageError(streams.err, givenTwice(arg));
            }
            options.decode = true;
            options.input.file = args[++i];
        } else if (arg == "--speed") {
            if (i + 1 >= args.size()) {
                return usageError(streams.err, "--speed needs low, full, high, super or super+");
            }
            if (options.speed) {
                return usageError(streams.err, givenTwice(arg));
            }
            options.speed = check::parseSpeedOption(args[++i]);
            if (!options.speed) {
                return usageError(streams.err, "unknown speed '" + args[i] +
                                                   "' (low, full, high, super or super+)");
            }
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--hubs") {
            options.hubs = true;
        } else if (arg == "-h" || arg == "--help") {
            streams.out << helpWithInput(kCheckUsage, kCheckHelpText) << '\n' << controlsHelp();
            return kExitOk;
        } else {
            std::string error;
            if (const OptionArgument wait = takeWaitOption(arg, options.wait, error);
                wait != OptionArgument::NotMine) {
                if (wait == OptionArgument::Invalid) {
                    return usageError(streams.err, error);
                }
                continue;
            }
            switch (takeInputArgument(args, i, options.input, error)) {
                case InputArgument::Taken:
                    options.inputOptions = true;
                    continue;
                case InputArgument::Invalid:
                    return usageError(streams.err, error);
                case InputArgument::NotMine:
                    break;
            }
            switch (takeSelectorArgument(args, i, options.selector, error)) {
                case SelectorArgument::Taken:
                    selected = true;
                    continue;
                case SelectorArgument::Invalid:
                    return usageError(streams.err, error);
                case SelectorArgument::NotMine:
                    break;
            }
            return usageError(streams.err, !arg.empty() && arg[0] == '-'
                                               ? "unknown option '" + arg + "'"
                                               : "unexpected argument '" + arg + "'");
        }
    }
    if (options.decode) {
        if (options.wait) {
            return usageError(streams.err, "--wait waits for a device; --decode checks a file");
        }
        if (selected) {
            return usageError(streams.err,
                              "--decode checks a file, not " + describeSelector(options.selector));
        }
        if (options.hubs) {
            return usageError(streams.err, "--decode checks a file, not the hubs");
        }
        return checkDecoded(options, streams);
    }
    if (options.speed || options.inputOptions) {
        return usageError(streams.err,
                          "--speed and the input options (--hex, --binary, --c, --ihex, --srec, "
                          "--symbol, --at, --length) go with --decode");
    }
    if (!selected) {
        return usageError(streams.err,
                          "name a device number (from 'list'), 'all', a port path, -s, -d or "
                          "--decode FILE");
    }
    return checkDevices(backend, options, streams);
}

}  // namespace kavrolen::cli
