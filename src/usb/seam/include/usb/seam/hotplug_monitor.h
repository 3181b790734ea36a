// SPDX-License-Identifier: Apache-2.0
// Word from the platform that USB devices came or went. A monitor hands out
// a file descriptor that becomes readable when events wait, so that a front
// end can watch it in its own event loop, and the events themselves, taken
// without blocking.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kavrolen {

struct HotplugEvent {
    enum class Action {
        Added,    // a hub or device appeared on a port
        Removed,  // one went away
        Other,    // anything else the platform tells of (a driver bound, a change)
    };
    Action action = Action::Other;
    // The platform's name of the node ("1-2.1" on Linux); may be empty.
    std::string kernelName;
    bool operator==(const HotplugEvent&) const = default;
};

// Plugging in a hub with devices on it, or a device that comes back after a
// reset, gives a run of events; a front end reads the stack again once the
// run has settled: after this quiet time since its last event ...
inline constexpr std::chrono::milliseconds kHotplugSettleDelay{300};
// ... or after this long from its first, so that a device that keeps
// resetting cannot hold the front end back for good.
inline constexpr std::chrono::milliseconds kHotplugLongestSettle{2000};

class HotplugMonitor {
public:
    virtual ~HotplugMonitor() = default;
    // Readable while events wait; stays open as long as the monitor lives.
    virtual int descriptor() const = 0;
    // The events that wait, oldest first; an empty list when there are none.
    // Never blocks.
    virtual std::vector<HotplugEvent> takeEvents() = 0;
};

}  // namespace kavrolen
