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
#include "cli/descriptor_input.h"
#include "cli/device_selector.h"
#include "cli/stack_session.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/topology_tree.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {
namespace {

constexpr const char* kCheckUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] check N|all|PATH [-s [[bus]:][devnum]]\n"
    "                          [-d [vendor]:[product]] [--json] [--strict]\n"
    "       kavrolen-cli check --decode FILE|- [--speed low|full|high|super|super+]\n"
    "                          [--hex|--binary] [--json] [--strict]\n";

constexpr const char* kCheckHelp =
    "Usage: kavrolen-cli [--simulate FILE | --demo] check N|all|PATH [-s [[bus]:][devnum]]\n"
    "                          [-d [vendor]:[product]] [--json] [--strict]\n"
    "       kavrolen-cli check --decode FILE|- [--speed low|full|high|super|super+]\n"
    "                          [--hex|--binary] [--json] [--strict]\n"
    "\n"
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
    "together, a device must match every one. The check reads what the extended\n"
    "report reads, the BOS descriptor set among it.\n"
    "\n"
    "With --decode, FILE holds raw descriptor bytes as decode reads them (binary\n"
    "or hex text): a device descriptor, a device qualifier, configuration and\n"
    "other speed configuration sets, a BOS set and string descriptors, in any\n"
    "order; the offsets count from its first byte.\n"
    "\n"
    "Options:\n"
    "  --decode FILE  check raw descriptor bytes ('-' reads stdin)\n"
    "  --speed SPEED  the speed the device runs at (with --decode); without it,\n"
    "                 a value is an error only when no speed that bcdUSB allows\n"
    "                 accepts it\n"
    "  --hex          read the input as hex text\n"
    "  --binary       read the input as raw bytes\n"
    "  --json         write the findings as JSON\n"
    "  --strict       warnings fail the check too\n"
    "\n"
    "Examples:\n"
    "  kavrolen-cli check all\n"
    "  kavrolen-cli check 1-1.3 --json\n"
    "  kavrolen-cli check -d 4b56: --strict\n"
    "  kavrolen-cli check --decode firmware/descriptors.bin --speed high\n"
    "\n"
    "Exit status: 0 when no error was found (warnings and notes alone: 0 unless\n"
    "--strict), 3 when one was, 1 when the input or a device could not be read\n"
    "or nothing matches the selectors, 2 for a usage error.\n";

struct CheckOptions {
    DeviceSelector selector;
    bool decode = false;
    std::string file;
    std::optional<check::UsbSpeed> speed;
    bool hex = false;
    bool binary = false;
    bool json = false;
    bool strict = false;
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
    std::string title;                  // "Device 3: label", "Hub 1-1: label" or the file name
    std::optional<std::size_t> device;  // its number in the device list; none for a hub
    std::string portPath;
    std::string label;
    std::vector<check::Finding> findings;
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
    return part(errors, "error", "errors") + ", " + part(warnings, "warning", "warnings") + ", " +
           part(notes, "note", "notes");
}

void writeHuman(std::ostream& out, const CheckedSource& source) {
    out << source.title << ": " << countsText(source.findings) << '\n';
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
        out << "    " << check::findingLine(f) << '\n';
    }
}

nlohmann::ordered_json findingsJson(const std::vector<check::Finding>& findings) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    auto kindName = [](check::BufferKind kind) {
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
            case check::BufferKind::Input:
                return "input";
        }
        return "input";
    };
    auto offset = [](const std::optional<std::size_t>& o) {
        return o ? nlohmann::ordered_json(*o) : nlohmann::ordered_json(nullptr);
    };
    for (const check::Finding& f : findings) {
        nlohmann::ordered_json item;
        item["severity"] = std::string(check::severityName(f.severity));
        item["rule"] = std::string(check::ruleInfo(f.rule).id);
        item["buffer"] = {{"kind", kindName(f.buffer.kind)},
                          {"index", f.buffer.index},
                          {"offset", f.buffer.start},
                          {"length", f.buffer.length}};
        item["descriptorOffset"] = offset(f.descriptorOffset);
        item["fieldOffset"] = offset(f.fieldOffset);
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
                device["label"] = s.label;
                addCounts(device, s.findings);
                device["findings"] = findingsJson(s.findings);
                devices.push_back(std::move(device));
            }
            addCounts(root, all);
            root["devices"] = std::move(devices);
        }
        streams.out << jsonDocumentText(root);
    } else {
        for (const CheckedSource& s : sources) {
            writeHuman(streams.out, s);
        }
        if (sources.size() > 1) {
            streams.out << sources.size() << " devices checked: " << countsText(all) << '\n';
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

int checkDecoded(const CheckOptions& options, CommandStreams streams) {
    const bool fromStdin = options.file == "-";
    const std::string name = fromStdin ? "<stdin>" : options.file;
    std::string content;
    if (fromStdin) {
        if (!readWholeStream(streams.in, content)) {
            streams.err << "kavrolen-cli: check: " << name << ": read error after byte "
                        << content.size() << '\n';
            return kExitFailure;
        }
    } else if (const auto error = readWholeFile(options.file, content)) {
        streams.err << "kavrolen-cli: check: " << name << ": ";
        if (error->offset) {
            streams.err << "read error after byte " << *error->offset << ": ";
        } else {
            streams.err << "cannot open: ";
        }
        streams.err << error->reason << '\n';
        return kExitFailure;
    }
    std::vector<std::uint8_t> bytes;
    const bool hex = options.hex || (!options.binary && looksLikeHexText(content));
    if (hex) {
        if (const auto error = parseHexText(content, bytes)) {
            streams.err << "kavrolen-cli: check: " << name << ':' << error->line << ':'
                        << error->column << ": " << error->message << '\n';
            return kExitFailure;
        }
    } else {
        bytes.assign(content.begin(), content.end());
    }
    CheckedSource source;
    source.title = name;
    source.findings =
        check::checkRawDescriptors(ByteView(bytes.data(), bytes.size()), options.speed);
    return writeResults(options, {source}, true, streams);
}

int checkDevices(const BackendChoice& choice, const CheckOptions& options, CommandStreams streams) {
    std::unique_ptr<ScopedPlatformBackend> scope;
    UsbTopology topology;
    if (!enumerateChosen(choice, streams, scope, topology)) {
        return kExitFailure;
    }
    // The collection reads what the extended report reads: the BOS set, the
    // hub descriptor, the HID report descriptors and every string.
    topology.setExtendedReport(true);
    const DeviceSelector& selector = options.selector;
    const std::vector<SelectedNode> nodes =
        selectNodes(topology, selector, SelectionScope::DevicesAndHubs);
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
        const std::string portPath = nodeOf(topology, node.entry).identity.portPath;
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
        source.label = utf16ToUtf8(label);
        source.title = (hub ? "Hub " + portPath : "Device " + std::to_string(node.listNumber)) +
                       ": " + source.label;
        source.findings = check::checkSnapshot(snapshot);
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
            options.file = args[++i];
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
        } else if (arg == "--hex") {
            options.hex = true;
        } else if (arg == "--binary") {
            options.binary = true;
        } else if (arg == "-h" || arg == "--help") {
            streams.out << kCheckHelp;
            return kExitOk;
        } else {
            std::string error;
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
    if (options.hex && options.binary) {
        return usageError(streams.err, "--hex and --binary exclude each other");
    }
    if (options.decode) {
        if (selected) {
            return usageError(streams.err,
                              "--decode checks a file, not " + describeSelector(options.selector));
        }
        return checkDecoded(options, streams);
    }
    if (options.speed || options.hex || options.binary) {
        return usageError(streams.err, "--speed, --hex and --binary go with --decode");
    }
    if (!selected) {
        return usageError(streams.err,
                          "name a device number (from 'list'), 'all', a port path, -s, -d or "
                          "--decode FILE");
    }
    return checkDevices(backend, options, streams);
}

}  // namespace kavrolen::cli
