// SPDX-License-Identifier: Apache-2.0
// watch: one line per device that comes or goes on the live USB stack, until
// interrupted. Each settled burst of hotplug events reads the stack again and
// holds it against what was there before, so that a line is written for what
// did change, whatever the events said (a device that came and went within
// one burst gives no line).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/command_help.h"
#include "cli/command_output.h"
#include "cli/device_selector.h"
#include "cli/json_document.h"
#include "cli/node_text.h"
#include "cli/stack_session.h"
#include "cli/stack_watch.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {
namespace {

struct WatchOptions {
    DeviceSelector selector;
    bool hubs = false;
    bool json = false;
    bool existing = false;
    bool maskSerials = false;
};

// A node as it was seen: what tells it apart from the one that may come on
// its port later, and its line as it was then.
struct SeenNode {
    std::string key;
    std::string line;      // nodeLine
    std::string jsonText;  // nodeJsonText
};

int usageError(CommandStreams streams, const std::string& message) {
    streams.err << "kavrolen-cli: watch: " << message << "\n" << commandUsage("watch") << "\n";
    return kExitUsage;
}

// "2027-01-03T11:45:07.250Z": UTC, to the millisecond.
std::string timeText(std::chrono::system_clock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms.count() % 1000));
    return text;
}

// Reads the stack once; false (with the reason on stderr) when it cannot be.
// The limited-access notice is told on the first look only.
bool look(const BackendChoice& choice, const WatchOptions& options, CommandStreams streams,
          bool first, std::vector<SeenNode>& seen) {
    std::ostringstream notice;
    std::shared_ptr<SerialMaskingStackModel> masking;
    UsbTopology topology;
    const bool read = enumerateChosen(choice, {streams.in, streams.out, notice}, topology,
                                      options.maskSerials ? &masking : nullptr);
    if (first || !read) {
        streams.err << notice.str();
    }
    if (!read) {
        return false;
    }
    seen.clear();
    for (const SelectedNode& node :
         listedOf(selectUnmasked(topology, options.selector, listScope(options.hubs), masking),
                  options.selector, options.hubs)) {
        const UsbNodeIdentity& id = nodeOf(topology, node.entry).identity;
        const std::string line = nodeLine(topology, node, nodeLabel(topology, node.entry));
        // A device plugged in again gets a new device number on the same port.
        std::string key = id.portPath + " " + busDeviceText(id) + " " + idText(id);
        seen.push_back(
            {std::move(key), line, options.json ? nodeJsonText(topology, node) : std::string()});
    }
    return true;
}

bool holds(const std::vector<SeenNode>& nodes, const std::string& key) {
    for (const SeenNode& node : nodes) {
        if (node.key == key) {
            return true;
        }
    }
    return false;
}

enum class Written { Yes, ReaderGone, Failed };

Written writeLine(CommandStreams streams, const WatchOptions& options, const char* action,
                  const SeenNode& node) {
    const std::string time = timeText(std::chrono::system_clock::now());
    if (options.json) {
        streams.out << watchJsonLine(time, action, node.jsonText);
    } else {
        // A device's strings cannot steer the terminal: their controls show.
        streams.out << time << ' ' << action << ' ' << visibleControls(node.line) << '\n';
    }
    // Each line is flushed as it is written, for the rig that waits on it.
    streams.out.flush();
    if (streams.out) {
        return Written::Yes;
    }
    const auto* descriptor = dynamic_cast<const DescriptorOutput*>(streams.out.rdbuf());
    return descriptor != nullptr && descriptor->error() == EPIPE ? Written::ReaderGone
                                                                 : Written::Failed;
}

}  // namespace

int runWatch(const BackendChoice& choice, const Arguments& args, CommandStreams streams) {
    WatchOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            streams.out << commandHelp("watch");
            return finishOutput(streams.out, streams.err, kExitOk);
        }
        if (arg == "--hubs") {
            options.hubs = true;
            continue;
        }
        if (arg == "--json") {
            options.json = true;
            continue;
        }
        if (arg == "--existing") {
            options.existing = true;
            continue;
        }
        if (arg == "--mask-serials") {
            options.maskSerials = true;
            continue;
        }
        std::string error;
        switch (takeSelectorArgument(args, i, options.selector, error)) {
            case SelectorArgument::Taken:
                continue;
            case SelectorArgument::Invalid:
                return usageError(streams, error);
            case SelectorArgument::NotMine:
                break;
        }
        return usageError(streams, !arg.empty() && arg[0] == '-'
                                       ? "unknown option '" + arg + "'"
                                       : "unexpected argument '" + arg + "'");
    }
    if (options.selector.entry) {
        return usageError(streams,
                          "list numbers shift as devices come and go; choose by port path, -s "
                          "or -d");
    }
    if (choice.kind != BackendChoice::Kind::Live) {
        return usageError(streams,
                          "a simulated stack never changes; watch follows the live USB "
                          "stack");
    }

    const auto* descriptor = dynamic_cast<const DescriptorOutput*>(streams.out.rdbuf());
    StackWatcher watcher(choice, descriptor != nullptr ? descriptor->descriptor() : -1);
    if (!watcher.hasMonitor()) {
        streams.err << "kavrolen-cli: watch: no hotplug monitor"
                    << (watcher.monitorError().empty() ? std::string()
                                                       : " (" + watcher.monitorError() + ")")
                    << "; the USB stack is read every " << waitText(kStackPollInterval) << "\n";
    }
    std::vector<SeenNode> seen;
    if (!look(choice, options, streams, true, seen)) {
        return kExitFailure;
    }
    const auto finish = [&](Written written) {
        return written == Written::ReaderGone ? kExitOk
                                              : finishOutput(streams.out, streams.err, kExitOk);
    };
    if (options.existing) {
        for (const SeenNode& node : seen) {
            if (const Written w = writeLine(streams, options, "add", node); w != Written::Yes) {
                return finish(w);
            }
        }
    }
    for (;;) {
        if (watcher.waitForChange(std::nullopt) == StackChange::Stopped) {
            // Interrupted, or the reader went away: a watch ends so.
            return kExitOk;
        }
        std::vector<SeenNode> now;
        if (!look(choice, options, streams, false, now)) {
            return kExitFailure;
        }
        for (const SeenNode& node : seen) {
            if (!holds(now, node.key)) {
                if (const Written w = writeLine(streams, options, "remove", node);
                    w != Written::Yes) {
                    return finish(w);
                }
            }
        }
        for (const SeenNode& node : now) {
            if (!holds(seen, node.key)) {
                if (const Written w = writeLine(streams, options, "add", node); w != Written::Yes) {
                    return finish(w);
                }
            }
        }
        seen = std::move(now);
    }
}

}  // namespace kavrolen::cli
