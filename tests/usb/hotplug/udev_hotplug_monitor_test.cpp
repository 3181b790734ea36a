// SPDX-License-Identifier: Apache-2.0
// udev's monitor as the window watches it: a descriptor to wait on, events
// taken without blocking, and udev's action words.
#include "usb/linux/hotplug/udev_hotplug_monitor.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>

namespace kavrolen {
namespace {

TEST(UdevHotplugMonitor, OpensAndNeverBlocks) {
    std::string why;
    const auto monitor = UdevHotplugMonitor::open(why);
    ASSERT_NE(monitor, nullptr) << why;
    EXPECT_TRUE(monitor->source() == "udev" || monitor->source() == "kernel");
    ASSERT_GE(monitor->descriptor(), 0);
    // Nothing waits on a machine where no device comes or goes; the call
    // returns at once even so (a blocking read would hang the window).
    const auto start = std::chrono::steady_clock::now();
    pollfd ready{monitor->descriptor(), POLLIN, 0};
    if (::poll(&ready, 1, 0) == 0) {
        EXPECT_TRUE(monitor->takeEvents().empty());
    } else {
        (void)monitor->takeEvents();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(UdevHotplugMonitor, ActionWords) {
    using Action = HotplugEvent::Action;
    const std::pair<const char*, Action> cases[] = {
        {"add", Action::Added},    {"remove", Action::Removed}, {"bind", Action::Other},
        {"unbind", Action::Other}, {"change", Action::Other},   {"Add", Action::Other},
        {nullptr, Action::Other},
    };
    for (const auto& [word, action] : cases) {
        EXPECT_EQ(hotplugActionOf(word), action) << (word != nullptr ? word : "(null)");
    }
}

}  // namespace
}  // namespace kavrolen
