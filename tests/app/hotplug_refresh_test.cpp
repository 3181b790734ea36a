// SPDX-License-Identifier: Apache-2.0
// Reading the USB stack again when devices come and go: events of the
// hotplug monitor (fed by hand through a pipe) rebuild the list and the tree
// once per burst, the picked device stays picked by its port, and the status
// bar says what came and went.
#include <QComboBox>
#include <QTest>

#include "app/device_tree.h"
#include "app/device_watch.h"
#include "window_harness.h"

using namespace kavrolen;
using namespace kavrolen::app;
using namespace kavrolen::app::testing;
using Action = HotplugEvent::Action;

namespace {

// A device on a port of the root hub.
struct Plugged {
    int port;
    std::string json;
};

Plugged device(int port, int address, const char* product, const char* pid) {
    return {port, R"({ "device": {
        "connection": { "status": 1, "speed": 1, "address": )" +
                      std::to_string(address) + R"(, "configurationValue": 1 },
        "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B )" +
                      pid + R"( 00 01 00 01 00 01",
        "configurations": ["09 02 12 00 01 01 00 80 32 09 04 00 00 00 03 01 01 00"],
        "strings": [{ "index": 1, "text": ")" +
                      product + R"(" }] } })"};
}

// A hub on a port of the root hub, with one device on its port 1.
Plugged hub(int port, const Plugged& onIt) {
    return {port, R"({ "hub": { "name": "HUB_A",
        "connection": { "speed": 2, "address": 9, "configurationValue": 1 },
        "deviceDescriptor": "12 01 00 02 09 00 00 40 56 4B 10 00 00 01 00 01 00 01",
        "configurations": ["09 02 19 00 01 01 00 E0 00 09 04 00 00 01 09 00 00 00 07 05 81 03 01 00 FF"],
        "strings": [{ "index": 1, "text": "Hub" }],
        "ports": [)" + onIt.json +
                      "] } }"};
}

// One root hub of four ports with the devices given.
std::string stack(const std::vector<Plugged>& devices) {
    std::vector<std::string> ports(4, "null");
    for (const Plugged& d : devices) {
        ports.at(std::size_t(d.port - 1)) = d.json;
    }
    std::string list;
    for (const std::string& p : ports) {
        list += (list.empty() ? "" : ",") + p;
    }
    return R"({ "formatVersion": 1, "hostControllers": [{
        "path": "\\\\?\\pci#test_hc#1", "driverKey": "hc", "description": "Test Host Controller",
        "rootHub": { "name": "ROOT", "ports": [)" +
           list + "] } }] }";
}

const Plugged kKeyboard = device(2, 2, "Keyboard", "00 01");
const Plugged kMouse = device(3, 3, "Mouse", "01 01");
const Plugged kStick = device(1, 4, "Stick", "02 01");

// A window with a monitor fed by the test and a short settling delay.
struct Watched : Harness {
    explicit Watched(const std::string& json) : Harness(json) {
        auto fed = std::make_unique<PipeHotplugMonitor>();
        monitor = fed.get();
        frame->watchDevices(std::move(fed));
        frame->deviceWatch()->setSettleDelay(std::chrono::milliseconds(50));
    }
    // Lets the event loop run until the burst has settled and been acted on.
    bool settle() {
        QTest::qWait(10);
        return QTest::qWaitFor([this] { return !frame->deviceWatch()->isSettling(); }, 3000);
    }
    PipeHotplugMonitor* monitor = nullptr;
};

}  // namespace

class HotplugRefreshTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }
    void addKeepsPickThroughShiftedList();
    void removeOfPickedDeviceEmptiesPane();
    void unchangedReportKeepsPaneAsItWas();
    void pickedHubStaysPicked();
    void burstRebuildsOnce();
    void refreshAutomaticallyOff();
};

// A device plugged into a port before the picked one's: the list has one
// entry more in front, and the picked device stays picked at its new entry.
void HotplugRefreshTest::addKeepsPickThroughShiftedList() {
    Watched window(stack({kKeyboard, kMouse}));
    window.choose(2);
    QCOMPARE(window.view().deviceCombo()->currentText(), QString("Mouse (VID=0x4B56 PID=0x0101)"));
    const int before = window.backend->enumerations();

    const std::string after = stack({kStick, kKeyboard, kMouse});
    window.backend->replace(stackBackend(after));
    window.monitor->push(Action::Added, "1-1");
    QVERIFY(window.settle());
    QCOMPARE(window.backend->enumerations(), before + 1);

    QCOMPARE(window.entries(),
             (QStringList{"Please select the device to dump.", "Stick (VID=0x4B56 PID=0x0102)",
                          "Keyboard (VID=0x4B56 PID=0x0100)", "Mouse (VID=0x4B56 PID=0x0101)"}));
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 3);
    QCOMPARE(window.view().dumpText(), reportOf(after, 2));
    QCOMPARE(window.view().deviceTree()->currentItem(),
             window.view().deviceTree()->itemOf(NodeKind::Device, 2));
    QCOMPARE(window.frame->statusText(),
             QString("Connected: Stick (VID=0x4B56 PID=0x0102) on 1-1"));
}

void HotplugRefreshTest::removeOfPickedDeviceEmptiesPane() {
    Watched window(stack({kKeyboard, kMouse}));
    window.choose(2);
    window.backend->replace(stackBackend(stack({kKeyboard})));
    window.monitor->push(Action::Removed, "1-3");
    QVERIFY(window.settle());
    QCOMPARE(window.entries(), (QStringList{"Please select the device to dump.",
                                            "Keyboard (VID=0x4B56 PID=0x0100)"}));
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 0);
    QVERIFY(window.view().dumpText().empty());
    QVERIFY(window.paneText().isEmpty());
    QCOMPARE(window.view().deviceTree()->currentItem(), nullptr);
    QCOMPARE(window.frame->statusText(),
             QString("Disconnected: Mouse (VID=0x4B56 PID=0x0101) on 1-3"));

    // The last one goes too, and another device comes to its port: both are
    // told, and the list says there is no device no more.
    window.backend->replace(stackBackend(stack({device(2, 5, "Pad", "03 01")})));
    window.monitor->push(Action::Removed, "1-2");
    window.monitor->push(Action::Added, "1-2");
    QVERIFY(window.settle());
    QCOMPARE(window.frame->statusText(),
             QString("Connected: Pad (VID=0x4B56 PID=0x0103) on 1-2; Disconnected: Keyboard "
                     "(VID=0x4B56 PID=0x0100) on 1-2"));
    window.backend->replace(stackBackend(stack({})));
    window.monitor->push(Action::Removed, "1-2");
    QVERIFY(window.settle());
    QCOMPARE(window.entries(), QStringList{"No USB devices available."});
    QCOMPARE(window.frame->statusText(),
             QString("Disconnected: Pad (VID=0x4B56 PID=0x0103) on 1-2"));
}

// A device that comes and goes elsewhere leaves the shown report where the
// user was in it: same text, same selection.
void HotplugRefreshTest::unchangedReportKeepsPaneAsItWas() {
    Watched window(stack({kKeyboard, kMouse}));
    window.choose(1);
    ReportPane* pane = window.view().dumpEdit();
    QTextCursor part(pane->document());
    part.setPosition(40);
    part.setPosition(60, QTextCursor::KeepAnchor);
    pane->setTextCursor(part);

    window.backend->replace(stackBackend(stack({kKeyboard})));
    window.monitor->push(Action::Removed, "1-3");
    QVERIFY(window.settle());
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 1);
    QCOMPARE(pane->textCursor().selectionStart(), 40);
    QCOMPARE(pane->textCursor().selectionEnd(), 60);
    QCOMPARE(window.frame->statusText(),
             QString("Disconnected: Mouse (VID=0x4B56 PID=0x0101) on 1-3"));
}

// A hub picked in the tree stays picked, with no entry of the list chosen,
// while a device elsewhere goes.
void HotplugRefreshTest::pickedHubStaysPicked() {
    Watched window(stack({hub(1, kStick), kMouse}));
    DeviceTree& tree = *window.view().deviceTree();
    tree.setCurrentItem(tree.itemOf(NodeKind::ExternalHub, 0));
    const std::u16string report = window.view().dumpText();
    QVERIFY(QString::fromStdU16String(report).startsWith("Information for device Hub"));

    window.backend->replace(stackBackend(stack({hub(1, kStick)})));
    window.monitor->push(Action::Removed, "1-3");
    QVERIFY(window.settle());
    QCOMPARE(tree.currentItem(), tree.itemOf(NodeKind::ExternalHub, 0));
    QCOMPARE(window.view().deviceCombo()->currentIndex(), -1);
    QCOMPARE(window.view().dumpText(), report);
    QCOMPARE(window.frame->statusText(),
             QString("Disconnected: Mouse (VID=0x4B56 PID=0x0101) on 1-3"));

    // The hub goes, with the device on it.
    window.backend->replace(stackBackend(stack({})));
    window.monitor->push(Action::Removed, "1-1.1");
    window.monitor->push(Action::Removed, "1-1");
    QVERIFY(window.settle());
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 0);
    QVERIFY(window.view().dumpText().empty());
    QCOMPARE(window.frame->statusText(),
             QString("Disconnected: Hub (VID=0x4B56 PID=0x0010) on 1-1, Stick (VID=0x4B56 "
                     "PID=0x0102) on 1-1.1"));
}

// A hub plugged in gives a run of events (the hub, each device on it, the
// drivers binding): one rebuild for all of them, after the run.
void HotplugRefreshTest::burstRebuildsOnce() {
    Watched window(stack({kKeyboard}));
    const int before = window.backend->enumerations();
    window.backend->replace(stackBackend(stack({kStick, kKeyboard, kMouse})));
    window.monitor->push(Action::Added, "1-1");
    QTest::qWait(20);
    window.monitor->push(Action::Other, "1-1");
    window.monitor->push(Action::Added, "1-3");
    QTest::qWait(20);
    QCOMPARE(window.backend->enumerations(), before);
    QVERIFY(window.settle());
    QCOMPARE(window.backend->enumerations(), before + 1);
    QCOMPARE(window.frame->statusText(),
             QString("Connected: Stick (VID=0x4B56 PID=0x0102) on 1-1, Mouse (VID=0x4B56 "
                     "PID=0x0101) on 1-3"));

    // Events of drivers binding alone read nothing.
    window.monitor->push(Action::Other, "1-3");
    QTest::qWait(150);
    QCOMPARE(window.backend->enumerations(), before + 1);
}

void HotplugRefreshTest::refreshAutomaticallyOff() {
    isolateSettings();
    {
        Watched window(stack({kKeyboard}));
        QAction* item = window.frame->autoRefreshAction();
        QCOMPARE(item->text(), QString("Refresh Automatically"));
        QVERIFY(item->isCheckable() && item->isChecked());
        item->trigger();
        QVERIFY(!item->isChecked());
        const int before = window.backend->enumerations();
        window.backend->replace(stackBackend(stack({kKeyboard, kMouse})));
        window.monitor->push(Action::Added, "1-3");
        QTest::qWait(150);
        QCOMPARE(window.backend->enumerations(), before);
        QCOMPARE(window.entries().size(), 2);
    }
    {
        // Remembered; switched on again, the next event is acted on.
        Watched window(stack({kKeyboard}));
        QAction* item = window.frame->autoRefreshAction();
        QVERIFY(!item->isChecked());
        item->trigger();
        window.backend->replace(stackBackend(stack({kKeyboard, kMouse})));
        window.monitor->push(Action::Added, "1-3");
        QVERIFY(window.settle());
        QCOMPARE(window.entries().size(), 3);
    }
}

QTEST_MAIN(HotplugRefreshTest)
#include "hotplug_refresh_test.moc"
