// SPDX-License-Identifier: Apache-2.0
#include "app/device_watch.h"

#include <QSocketNotifier>
#include <algorithm>

namespace kavrolen::app {

DeviceWatch::DeviceWatch(std::unique_ptr<HotplugMonitor> monitor, QObject* parent)
    : QObject(parent), monitor_(std::move(monitor)) {
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &DeviceWatch::devicesChanged);
    if (monitor_ && monitor_->descriptor() >= 0) {
        notifier_ = new QSocketNotifier(monitor_->descriptor(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &DeviceWatch::readEvents);
    }
}

DeviceWatch::~DeviceWatch() = default;

void DeviceWatch::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled_) {
        settle_.stop();
    }
}

void DeviceWatch::readEvents() {
    bool cameOrWent = false;
    for (const HotplugEvent& event : monitor_->takeEvents()) {
        cameOrWent = cameOrWent || event.action != HotplugEvent::Action::Other;
    }
    if (!cameOrWent || !enabled_) {
        return;
    }
    if (!settle_.isActive()) {
        burst_.start();
    }
    // Each event of a burst waits for quiet again, within the longest wait.
    const auto waited = std::chrono::milliseconds(burst_.elapsed());
    const auto left = std::max(kLongestWait - waited, std::chrono::milliseconds(0));
    settle_.start(std::min(settleDelay_, left));
}

}  // namespace kavrolen::app
