// SPDX-License-Identifier: Apache-2.0
// Watches a hotplug monitor on the UI thread and says once per burst that
// devices came or went: plugging in a hub with devices on it, or a device
// that comes back after a reset, gives a run of events, and the lists are
// read again only when the run has settled.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

#include "usb/seam/hotplug_monitor.h"

class QSocketNotifier;

namespace kavrolen::app {

class DeviceWatch : public QObject {
    Q_OBJECT
public:
    // The quiet time after the last event of a burst before it counts as
    // settled.
    static constexpr std::chrono::milliseconds kSettleDelay = kHotplugSettleDelay;
    // A burst that goes on longer than this is told anyway, so a device that
    // keeps resetting cannot hold the lists back for good.
    static constexpr std::chrono::milliseconds kLongestWait = kHotplugLongestSettle;

    explicit DeviceWatch(std::unique_ptr<HotplugMonitor> monitor, QObject* parent = nullptr);
    ~DeviceWatch() override;

    // While disabled, events are taken and dropped, and a burst that was
    // waiting is forgotten.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // True while a burst waits for its settling delay.
    bool isSettling() const { return settle_.isActive(); }
    void setSettleDelay(std::chrono::milliseconds delay) { settleDelay_ = delay; }

signals:
    // Devices came or went; the burst of events has settled.
    void devicesChanged();

private:
    void readEvents();

    std::unique_ptr<HotplugMonitor> monitor_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer settle_;
    QElapsedTimer burst_;
    std::chrono::milliseconds settleDelay_ = kSettleDelay;
    bool enabled_ = true;
};

}  // namespace kavrolen::app
