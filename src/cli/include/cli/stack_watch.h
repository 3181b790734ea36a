// SPDX-License-Identifier: Apache-2.0
// Following the live USB stack as devices come and go, for 'watch' and for
// the --wait option of the device commands: the platform's hotplug monitor
// says that something changed, and the stack is read again once the burst of
// events has settled (as the window does); where there is no monitor, the
// stack is read again at a fixed interval.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_commands.h"
#include "cli/device_selector.h"
#include "usb/seam/hotplug_monitor.h"

namespace kavrolen::cli {

// --wait without a value.
inline constexpr std::chrono::seconds kDefaultWait{30};
// The longest --wait=SECONDS: a day.
inline constexpr std::chrono::seconds kLongestWait{86400};
// Without a monitor the stack is read again this often; a device that is
// there but cannot be read yet is looked at again after as long.
inline constexpr std::chrono::milliseconds kStackPollInterval{500};

enum class OptionArgument {
    NotMine,  // not this option
    Taken,    // read
    Invalid,  // this option, but wrong: `error` says why (a usage error)
};

// Reads "--wait" (kDefaultWait) or "--wait=SECONDS" (a decimal number, up to
// three digits after the point, at most kLongestWait) into `wait`; a second
// one is refused.
OptionArgument takeWaitOption(const std::string& arg,
                              std::optional<std::chrono::milliseconds>& wait, std::string& error);

// "10 s", "0.5 s": a wait as the messages give it.
std::string waitText(std::chrono::milliseconds wait);

enum class StackChange {
    Changed,   // devices came or went (or, without a monitor, the interval passed)
    TimedOut,  // the deadline passed first
    Stopped,   // SIGINT or SIGTERM came, or the reader of the output went away
};

// While it lives, SIGINT and SIGTERM end a wait instead of the process, and
// SIGPIPE is ignored (a write to a pipe without a reader fails with EPIPE);
// the previous dispositions come back when it goes. One at a time.
class StackWatcher {
public:
    // Opens the monitor `choice` offers. `output` is a descriptor whose reader
    // going away (a pipe whose reader closed it) ends a wait too; -1 for none.
    StackWatcher(const BackendChoice& choice, int output);
    ~StackWatcher();
    StackWatcher(const StackWatcher&) = delete;
    StackWatcher& operator=(const StackWatcher&) = delete;

    bool hasMonitor() const { return monitor_ != nullptr; }
    // Why there is no monitor ("" when none was offered).
    const std::string& monitorError() const { return monitorError_; }

    // Waits for devices to come or go and for the burst of events to settle,
    // until `deadline` at the latest; with `recheck`, returns Changed after
    // that long anyway.
    StackChange waitForChange(std::optional<std::chrono::steady_clock::time_point> deadline,
                              std::optional<std::chrono::milliseconds> recheck = std::nullopt);

    // True once a signal came or the output's reader went away.
    bool stopped() const { return stopped_; }

private:
    enum class Ready { Events, Stop, Timeout };
    Ready waitReady(std::chrono::milliseconds timeout);
    bool tookDeviceEvents();

    std::unique_ptr<HotplugMonitor> monitor_;
    std::string monitorError_;
    int output_ = -1;
    bool stopped_ = false;
    struct Signals;
    std::unique_ptr<Signals> signals_;
};

// Waits until `selector` chooses at least one node of `scope` and every chosen
// hub or device can be read (its device descriptor and active configuration),
// for at most `limit`, then returns true. A simulated stack never changes: it
// is looked at once. False, with the reason on stderr for `command`, when the
// time ran out or a signal came first.
bool waitForSelection(const BackendChoice& choice, CommandStreams streams, const char* command,
                      const DeviceSelector& selector, SelectionScope scope,
                      std::chrono::milliseconds limit);

}  // namespace kavrolen::cli
