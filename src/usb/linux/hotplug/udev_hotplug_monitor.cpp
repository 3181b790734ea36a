// SPDX-License-Identifier: Apache-2.0
#include "usb/linux/hotplug/udev_hotplug_monitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kavrolen {
namespace {

// udev's control socket: present while udevd runs.
constexpr char kUdevControl[] = "/run/udev/control";

// At most this many events are taken in one call, so that a storm of them
// cannot hold the caller's event loop.
constexpr int kEventsPerCall = 256;

}  // namespace

HotplugEvent::Action hotplugActionOf(const char* udevAction) {
    if (udevAction == nullptr) {
        return HotplugEvent::Action::Other;
    }
    if (std::strcmp(udevAction, "add") == 0) {
        return HotplugEvent::Action::Added;
    }
    if (std::strcmp(udevAction, "remove") == 0) {
        return HotplugEvent::Action::Removed;
    }
    return HotplugEvent::Action::Other;
}

std::unique_ptr<UdevHotplugMonitor> UdevHotplugMonitor::open(std::string& error) {
    struct udev* context = udev_new();
    if (context == nullptr) {
        error = std::string("udev_new: ") + std::strerror(errno);
        return nullptr;
    }
    const std::string source = ::access(kUdevControl, F_OK) == 0 ? "udev" : "kernel";
    struct udev_monitor* monitor = udev_monitor_new_from_netlink(context, source.c_str());
    if (monitor == nullptr) {
        error = "udev monitor (" + source + "): " + std::strerror(errno);
        udev_unref(context);
        return nullptr;
    }
    int code = udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
    if (code >= 0) {
        code = udev_monitor_enable_receiving(monitor);
    }
    if (code < 0) {
        error = "udev monitor (" + source + "): " + std::strerror(-code);
        udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    // The caller's loop reads only when the descriptor is readable, but a
    // message the filter drops must not leave a read waiting.
    const int fd = udev_monitor_get_fd(monitor);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    return std::unique_ptr<UdevHotplugMonitor>(new UdevHotplugMonitor(context, monitor, source));
}

UdevHotplugMonitor::UdevHotplugMonitor(struct udev* context, struct udev_monitor* monitor,
                                       std::string source)
    : context_(context), monitor_(monitor), source_(std::move(source)) {}

UdevHotplugMonitor::~UdevHotplugMonitor() {
    udev_monitor_unref(monitor_);
    udev_unref(context_);
}

int UdevHotplugMonitor::descriptor() const {
    return udev_monitor_get_fd(monitor_);
}

std::vector<HotplugEvent> UdevHotplugMonitor::takeEvents() {
    std::vector<HotplugEvent> events;
    for (int i = 0; i < kEventsPerCall; ++i) {
        struct udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr) {
            break;
        }
        HotplugEvent event;
        event.action = hotplugActionOf(udev_device_get_action(device));
        if (const char* name = udev_device_get_sysname(device)) {
            event.kernelName = name;
        }
        events.push_back(std::move(event));
        udev_device_unref(device);
    }
    return events;
}

}  // namespace kavrolen
