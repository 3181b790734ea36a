// SPDX-License-Identifier: Apache-2.0
// The hotplug monitor of Linux: udev's netlink monitor on the usb subsystem,
// limited to whole devices (devtype usb_device), so that interfaces and
// endpoints of a device do not add events of their own.
#pragma once

#include <memory>
#include <string>

#include "usb/seam/hotplug_monitor.h"

struct udev;
struct udev_monitor;

namespace kavrolen {

class UdevHotplugMonitor : public HotplugMonitor {
public:
    // A monitor that receives events from now on, or null with the reason in
    // `error`. Listens to udev's events when udev runs (device nodes are then
    // ready with their permissions), else to the kernel's own.
    static std::unique_ptr<UdevHotplugMonitor> open(std::string& error);
    ~UdevHotplugMonitor() override;
    UdevHotplugMonitor(const UdevHotplugMonitor&) = delete;
    UdevHotplugMonitor& operator=(const UdevHotplugMonitor&) = delete;

    int descriptor() const override;
    std::vector<HotplugEvent> takeEvents() override;

    // What the monitor listens to: "udev" or "kernel".
    const std::string& source() const { return source_; }

private:
    UdevHotplugMonitor(struct udev* context, struct udev_monitor* monitor, std::string source);

    struct udev* context_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    std::string source_;
};

// The action of an event as udev names it ("add", "remove", "bind", ...).
HotplugEvent::Action hotplugActionOf(const char* udevAction);

}  // namespace kavrolen
