// SPDX-License-Identifier: Apache-2.0
// A started main window over a simulated USB stack that a test can swap, as
// devices come and go, with hooks that record the messages instead of
// showing them, and a hotplug monitor the test feeds by hand.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "usb/seam/hotplug_monitor.h"
#include "usb/seam/platform_backend.h"
#include "usb/usb_topology.h"

namespace kavrolen::app::testing {

// The backend of a fixture given as JSON text; the test fails when it is not
// a valid fixture.
std::shared_ptr<PlatformBackend> stackBackend(const std::string& json);

// Passes every request to a stack the test can replace, and counts the
// enumerations (each asks once for the host controllers).
class SwitchableBackend : public PlatformBackend {
public:
    explicit SwitchableBackend(std::shared_ptr<PlatformBackend> stack) : stack_(std::move(stack)) {}
    void replace(std::shared_ptr<PlatformBackend> stack) { stack_ = std::move(stack); }
    int enumerations() const { return enumerations_; }

    WnResult open(std::u16string_view path, PlatformHandle& handle) override;
    WnResult request(PlatformHandle handle, std::uint32_t code,
                     std::span<std::uint8_t> buffer) override;
    void close(PlatformHandle handle) override;
    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override;
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view key,
                                              std::u16string& description) override;
    std::chrono::milliseconds requestTimeout() const override;
    WnResult nodeIdentity(PlatformHandle handle, std::uint32_t port, IdentityParts parts,
                          NodeIdentity& identity) override;

private:
    std::shared_ptr<PlatformBackend> stack_;
    int enumerations_ = 0;
};

// A hotplug monitor over a pipe: push() queues an event and makes the
// descriptor readable, as the platform's monitor does when the kernel tells
// of a device.
class PipeHotplugMonitor : public HotplugMonitor {
public:
    PipeHotplugMonitor();
    ~PipeHotplugMonitor() override;
    void push(HotplugEvent::Action action, const std::string& kernelName);
    int descriptor() const override { return fds_[0]; }
    std::vector<HotplugEvent> takeEvents() override;

private:
    int fds_[2] = {-1, -1};
    std::deque<HotplugEvent> queued_;
};

struct Message {
    QMessageBox::Icon icon;
    QString text;
    bool windowShown;
};

struct Harness {
    explicit Harness(const std::string& json, StackOrigin origin = {});
    // A window over an already chosen backend.
    Harness(std::shared_ptr<PlatformBackend> backend, StackOrigin origin);

    MainView& view() { return *frame->view(); }
    QStringList entries();
    // Chooses an entry of the device list as the user does.
    void choose(int entry);
    QString paneText();

    std::shared_ptr<SwitchableBackend> backend;
    Kavrolen_AppController controller;
    std::vector<Message> messages;
    int saveDialogs = 0;
    // The titles of the modal dialogs run (the About box, Check device).
    QStringList dialogs;
    QString savePath;
    std::unique_ptr<MainFrame> frame;

private:
    void start();
};

// The report of device `index` of a stack, built by a topology of its own.
std::u16string reportOf(const std::string& json, std::size_t index);
// The report of a device or hub of a stack, default or extended, built by a
// topology of its own as kavrolen-cli report [--extended] builds it.
std::u16string reportOf(const std::string& json, UsbTopology::ReportTarget target, bool extended);

// Settings go to a folder of the tests, never to the user's own; every test
// program calls this first.
void isolateSettings();

}  // namespace kavrolen::app::testing
