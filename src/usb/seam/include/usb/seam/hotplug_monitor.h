// SPDX-License-Identifier: Apache-2.0
// Word from the platform that USB devices came or went. A monitor hands out
// a file descriptor that becomes readable when events wait, so that a front
// end can watch it in its own event loop, and the events themselves, taken
// without blocking.
#pragma once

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
