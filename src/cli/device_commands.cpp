// SPDX-License-Identifier: Apache-2.0
// The device commands: list the attached devices and write their reports.
#include <cstdio>
#include <ostream>
#include <string>

#include "cli/cli_commands.h"
#include "cli/whole_file_output.h"
#include "report/text_encoding.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/platform_stack_model.h"
#include "usb/seam/hub_driver_backend.h"
#include "usb/sim/recording_stack_model.h"
#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {
namespace {

constexpr const char* kReportUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] report N|all [-o FILE] [--lf] [--extended]";
constexpr const char* kCaptureUsage = "Usage: kavrolen-cli [--simulate FILE | --demo] capture FILE";

UsbStackChoice chooseStack(const BackendChoice& choice) {
    const UsbStackKind kind = choice.kind == BackendChoice::Kind::Demo ? UsbStackKind::Demo
                              : choice.kind == BackendChoice::Kind::SimulatedFile
                                  ? UsbStackKind::Fixture
                                  : UsbStackKind::Live;
    return chooseUsbStack(kind, choice.fixturePath, choice.sysRoot, choice.devRoot);
}

// Enumerates the chosen stack into `topology`; false (with the reason on
// stderr) when no stack can be reached.
bool enumerateChosen(const BackendChoice& choice, CommandStreams streams,
                     std::unique_ptr<ScopedPlatformBackend>& scope, UsbTopology& topology) {
    UsbStackChoice chosen = chooseStack(choice);
    if (!chosen.backend) {
        streams.err << "kavrolen-cli: " << chosen.error << "\n";
        return false;
    }
    scope = std::make_unique<ScopedPlatformBackend>(chosen.backend);
    topology.enumerate();
    if (const std::string notice = chosen.limitedAccessNotice(); !notice.empty()) {
        streams.err << "kavrolen-cli: " << notice << "\n";
    }
    return true;
}

// Parses a 1-based entry number of the device list.
bool parseEntry(const std::string& text, std::size_t& entry) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    entry = value;
    return value >= 1;
}

std::string hex8(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

std::u16string withLf(std::u16string text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

int runList(const BackendChoice& choice, const Arguments& args, CommandStreams streams) {
    if (!args.empty()) {
        streams.err << "kavrolen-cli: list takes no arguments\n"
                    << "Usage: kavrolen-cli [--simulate FILE | --demo] list\n";
        return kExitUsage;
    }
    std::unique_ptr<ScopedPlatformBackend> scope;
    UsbTopology topology;
    if (!enumerateChosen(choice, streams, scope, topology)) {
        return kExitFailure;
    }
    std::vector<std::u16string> labels;
    if (topology.listDeviceLabels(labels) != wn_error::kSuccess) {
        streams.out << "No USB devices available.\n";
        return kExitOk;
    }
    // Numbered as the window's drop-down numbers its device entries.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        streams.out << (i + 1) << ": " << toUtf8(labels[i]) << "\n";
    }
    return streams.out.good() ? kExitOk : kExitFailure;
}

int runReport(const BackendChoice& choice, const Arguments& args, CommandStreams streams) {
    std::string which;
    std::string outputPath;
    bool lf = false;
    bool extended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o" || arg == "--output") {
            if (i + 1 >= args.size()) {
                streams.err << "kavrolen-cli: report: " << arg << " needs a file name\n"
                            << kReportUsage << "\n";
                return kExitUsage;
            }
            outputPath = args[++i];
        } else if (arg == "--lf") {
            lf = true;
        } else if (arg == "--extended") {
            extended = true;
        } else if (which.empty() && (arg == "all" || (!arg.empty() && arg[0] != '-'))) {
            which = arg;
        } else {
            streams.err << "kavrolen-cli: report: unexpected argument '" << arg << "'\n"
                        << kReportUsage << "\n";
            return kExitUsage;
        }
    }
    std::size_t entry = 0;
    if (which.empty() || (which != "all" && !parseEntry(which, entry))) {
        streams.err << "kavrolen-cli: report: name a device number (from 'list') or 'all'\n"
                    << kReportUsage << "\n";
        return kExitUsage;
    }

    std::unique_ptr<ScopedPlatformBackend> scope;
    UsbTopology topology;
    if (!enumerateChosen(choice, streams, scope, topology)) {
        return kExitFailure;
    }
    topology.setExtendedReport(extended);
    const std::size_t count = topology.devices().size();
    if (which != "all" && entry > count) {
        streams.err << "kavrolen-cli: report: there is no device " << entry << " (" << count
                    << (count == 1 ? " device" : " devices") << " found)\n";
        return kExitFailure;
    }
    if (which == "all" && count == 0) {
        streams.err << "kavrolen-cli: No USB devices available.\n";
    }

    const std::size_t first = which == "all" ? 0 : entry - 1;
    const std::size_t last = which == "all" ? count : entry;
    std::u16string text;
    int status = kExitOk;
    for (std::size_t index = first; index < last; ++index) {
        std::u16string report;
        const WnResult result = topology.buildDeviceReport(index, report);
        if (result != wn_error::kSuccess) {
            streams.err << "kavrolen-cli: report: device " << (index + 1)
                        << ": the report could not be built (error " << hex8(result) << ")\n";
            status = kExitFailure;
            continue;
        }
        if (!text.empty()) {
            text.append(u"\r\n\r\n");  // a report ends without a line break
        }
        text.append(report);
    }

    if (!outputPath.empty()) {
        // The bytes a save of the window writes; written whole or not at all.
        std::string reason;
        if (!writeWholeFile(outputPath, toSavedReportBytes(text), reason)) {
            streams.err << "kavrolen-cli: report: cannot write '" << outputPath << "': " << reason
                        << "\n";
            return kExitFailure;
        }
        return status;
    }
    streams.out << toUtf8(lf ? withLf(text) : text);
    if (!text.empty()) {
        streams.out << (lf ? "\n" : "\r\n");
    }
    streams.out.flush();
    return streams.out.good() ? status : kExitFailure;
}

int runCapture(const BackendChoice& choice, const Arguments& args, CommandStreams streams) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        streams.err << "kavrolen-cli: capture: name the file to write\n" << kCaptureUsage << "\n";
        return kExitUsage;
    }
    const std::string& path = args[0];
    UsbStackChoice chosen = chooseStack(choice);
    if (!chosen.backend) {
        streams.err << "kavrolen-cli: " << chosen.error << "\n";
        return kExitFailure;
    }
    // A backend that answers the requests itself is recorded request by
    // request.
    std::shared_ptr<UsbStackModel> model =
        chosen.model ? chosen.model : std::make_shared<PlatformStackModel>(chosen.backend);
    auto recorder = std::make_shared<sim::RecordingUsbStackModel>(model);
    ScopedPlatformBackend scope(std::make_shared<HubDriverBackend>(recorder));
    UsbTopology topology;
    topology.enumerate();
    if (const std::string notice = chosen.limitedAccessNotice(); !notice.empty()) {
        streams.err << "kavrolen-cli: " << notice << "\n";
    }

    // Every report is built, as 'report all' builds them, so that each request
    // a report makes is recorded. (A report built on its own, 'report N', asks
    // nothing more: its string scan starts from a blank state, which fetches
    // no string that the state a previous report left would not.)
    const std::size_t count = topology.devices().size();
    for (std::size_t index = 0; index < count; ++index) {
        std::u16string report;
        (void)topology.buildDeviceReport(index, report);
    }

    std::string reason;
    if (!writeWholeFile(path, sim::writeFixture(recorder->recordedStack()), reason)) {
        streams.err << "kavrolen-cli: capture: cannot write '" << path << "': " << reason << "\n";
        return kExitFailure;
    }
    streams.out << "Captured " << count << (count == 1 ? " USB device" : " USB devices") << " in '"
                << path << "'\n";
    return streams.out.good() ? kExitOk : kExitFailure;
}

}  // namespace kavrolen::cli
