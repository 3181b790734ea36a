// SPDX-License-Identifier: Apache-2.0
#include "window_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

namespace kavrolen::app::testing {

std::shared_ptr<PlatformBackend> stackBackend(const std::string& json) {
    sim::FixtureLoad load = sim::parseFixture(json, "test fixture");
    if (!load) {
        qFatal("fixture: %s", load.error.c_str());
    }
    return sim::makeSimulatedBackend(std::move(*load.stack));
}

WnResult SwitchableBackend::open(std::u16string_view path, PlatformHandle& handle) {
    return stack_->open(path, handle);
}
WnResult SwitchableBackend::request(PlatformHandle handle, std::uint32_t code,
                                    std::span<std::uint8_t> buffer) {
    return stack_->request(handle, code, buffer);
}
void SwitchableBackend::close(PlatformHandle handle) {
    stack_->close(handle);
}
WnResult SwitchableBackend::hostControllerPaths(std::vector<std::u16string>& paths) {
    ++enumerations_;
    return stack_->hostControllerPaths(paths);
}
WnResult SwitchableBackend::findDeviceDescriptionByDriverKey(std::u16string_view key,
                                                             std::u16string& description) {
    return stack_->findDeviceDescriptionByDriverKey(key, description);
}
std::chrono::milliseconds SwitchableBackend::requestTimeout() const {
    return stack_->requestTimeout();
}
WnResult SwitchableBackend::nodeIdentity(PlatformHandle handle, std::uint32_t port,
                                         IdentityParts parts, NodeIdentity& identity) {
    return stack_->nodeIdentity(handle, port, parts, identity);
}

PipeHotplugMonitor::PipeHotplugMonitor() {
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
        qFatal("pipe2 failed");
    }
}

PipeHotplugMonitor::~PipeHotplugMonitor() {
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void PipeHotplugMonitor::push(HotplugEvent::Action action, const std::string& kernelName) {
    queued_.push_back({action, kernelName});
    const char byte = 1;
    if (::write(fds_[1], &byte, 1) != 1) {
        qFatal("write to the event pipe failed");
    }
}

std::vector<HotplugEvent> PipeHotplugMonitor::takeEvents() {
    char bytes[64];
    while (::read(fds_[0], bytes, sizeof bytes) > 0) {
    }
    std::vector<HotplugEvent> events(queued_.begin(), queued_.end());
    queued_.clear();
    return events;
}

Harness::Harness(const std::string& json, StackOrigin origin)
    : backend(std::make_shared<SwitchableBackend>(stackBackend(json))),
      controller(backend, std::move(origin)) {
    start();
}

Harness::Harness(std::shared_ptr<PlatformBackend> chosen, StackOrigin origin)
    : backend(std::make_shared<SwitchableBackend>(std::move(chosen))),
      controller(backend, std::move(origin)) {
    start();
}

void Harness::start() {
    controller.enumerate();
    UiHooks hooks;
    hooks.message = [this](QWidget* owner, QMessageBox::Icon icon, const QString& text) {
        messages.push_back({icon, text, owner->window()->isVisible()});
    };
    hooks.saveFileName = [this](QWidget*) {
        ++saveDialogs;
        return savePath;
    };
    hooks.runDialog = [this](QDialog& dialog) { dialogs << dialog.windowTitle(); };
    hooks.openUrl = [](const QUrl&) { return false; };
    frame = std::make_unique<MainFrame>(controller, hooks);
}

QStringList Harness::entries() {
    QStringList list;
    for (int i = 0; i < view().deviceCombo()->count(); ++i) {
        list << view().deviceCombo()->itemText(i);
    }
    return list;
}

void Harness::choose(int entry) {
    view().deviceCombo()->setCurrentIndex(entry);
    emit view().deviceCombo()->activated(entry);
}

QString Harness::paneText() {
    return view().dumpEdit()->toPlainText();
}

std::u16string reportOf(const std::string& json, std::size_t index) {
    const std::shared_ptr<PlatformBackend> scope = stackBackend(json);
    UsbTopology topology{scope};
    topology.enumerate();
    std::u16string report;
    if (topology.buildDeviceReport(index, report) != 0) {
        return u"<no report>";
    }
    return report;
}

std::u16string reportOf(const std::string& json, UsbTopology::ReportTarget target, bool extended) {
    const std::shared_ptr<PlatformBackend> scope = stackBackend(json);
    UsbTopology topology{scope};
    topology.enumerate();
    topology.setExtendedReport(extended);
    std::u16string report;
    DeviceSnapshot snapshot;
    if (topology.buildReport(target, report, snapshot) != 0) {
        return u"<no report>";
    }
    return report;
}

void isolateSettings() {
    // A settings folder of this test process alone: test mode's shared
    // ~/.qttest would let suites that CTest runs at the same time change each
    // other's remembered choices.
    QStandardPaths::setTestModeEnabled(true);
    static QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    QSettings(QStringLiteral("Kavrolen"), QStringLiteral("kavrolen")).clear();
}

}  // namespace kavrolen::app::testing
