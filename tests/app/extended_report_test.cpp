// SPDX-License-Identifier: Apache-2.0
// View / Extended report: switching it builds the shown report of the device
// or hub picked again in the other mode, the choice is kept between runs,
// with it off every report is byte for byte the default one, and Save and
// Copy take the report shown.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "app/device_tree.h"
#include "window_harness.h"

using namespace kavrolen;
using namespace kavrolen::app;
using namespace kavrolen::app::testing;

namespace {

// A hub with a device behind it and a device on the root hub. The hub and
// the second device have an OTG descriptor (USB OTG 2.0 §6.4), which only the
// extended report decodes; the first device has nothing the extended report
// adds (no OTG descriptor, and no strings for a String Descriptors section).
constexpr char kStack[] = R"json({
  "formatVersion": 1,
  "hostControllers": [{
    "path": "\\\\?\\sim#controller1",
    "driverKey": "hc1",
    "description": "Fixture Controller",
    "rootHub": {
      "name": "ROOT1",
      "ports": [
        { "hub": {
            "name": "HUB_OTG",
            "connection": { "speed": 1, "address": 2, "configurationValue": 1 },
            "deviceDescriptor": "12 01 00 02 09 00 00 40 17 5A 10 01 00 01 00 01 00 01",
            "configurations": ["09 02 1C 00 01 01 00 E0 00  03 09 03  09 04 00 00 01 09 00 00 00  07 05 81 03 01 00 FF"],
            "strings": [{ "index": 1, "text": "OTG Hub" }],
            "driverKey": "hub1",
            "ports": [
              { "device": {
                  "connection": { "speed": 1, "address": 3, "configurationValue": 1 },
                  "deviceDescriptor": "12 01 00 02 00 00 00 40 17 5A 01 00 00 01 00 00 00 01",
                  "configurations": ["09 02 12 00 01 01 00 80 32  09 04 00 00 00 FF 00 00 00"],
                  "driverKey": "dev1" } }
            ] } },
        { "device": {
            "connection": { "speed": 1, "address": 4, "configurationValue": 1 },
            "deviceDescriptor": "12 01 00 02 00 00 00 40 17 5A 02 00 00 01 00 01 00 01",
            "configurations": ["09 02 15 00 01 01 00 80 32  03 09 03  09 04 00 00 00 FF 00 00 00"],
            "strings": [{ "index": 1, "text": "OTG Gadget" }],
            "driverKey": "dev2" } }
      ]
    }
  }]
})json";

using Target = UsbTopology::ReportTarget;
constexpr Target kHub{Target::Kind::ExternalHub, 0};
constexpr Target kPlainDevice{Target::Kind::Device, 0};
constexpr Target kOtgGadget{Target::Kind::Device, 1};

QString shown(const std::u16string& report) {
    return QString::fromStdU16String(report).remove(QLatin1Char('\r'));
}

void pickInTree(Harness& window, NodeKind kind, std::size_t index) {
    DeviceTree& tree = *window.view().deviceTree();
    tree.setCurrentItem(tree.itemOf(kind, index));
}

}  // namespace

class ExtendedReportTest : public QObject {
    Q_OBJECT
private slots:
    // Each test starts with no remembered choice, and every report is taken
    // at one fixed time, so that two of them compare equal.
    void init() {
        isolateSettings();
        qputenv("SOURCE_DATE_EPOCH", "1800000000");
    }
    void switchingRebuildsThePickedReport();
    void switchingWithoutPickOrChangeLeavesThePane();
    void theChoiceIsKeptBetweenRuns();
    void saveAndCopyTakeTheReportShown();
    void checkingLeavesTheModeShown();
};

// Whichever way the device or hub was picked, the report is built again as
// picking it builds it: a hub's as a hub's, never as the device with its
// index.
void ExtendedReportTest::switchingRebuildsThePickedReport() {
    struct Case {
        const char* name;
        std::function<void(Harness&)> pick;
        Target target;
        int listEntry;  // the list's current entry while it is picked
        QString status;
    };
    const std::vector<Case> cases = {
        {"device from the list", [](Harness& w) { w.choose(2); }, kOtgGadget, 2,
         "Device: OTG Gadget (VID=0x5A17 PID=0x0002)"},
        {"device from the tree", [](Harness& w) { pickInTree(w, NodeKind::Device, 1); }, kOtgGadget,
         2, "Device: OTG Gadget (VID=0x5A17 PID=0x0002)"},
        {"hub from the tree", [](Harness& w) { pickInTree(w, NodeKind::ExternalHub, 0); }, kHub, -1,
         "Device: OTG Hub (VID=0x5A17 PID=0x0110)"},
    };
    for (const Case& c : cases) {
        const std::u16string standard = reportOf(kStack, c.target, false);
        const std::u16string extended = reportOf(kStack, c.target, true);
        QVERIFY2(standard != extended, c.name);
        QVERIFY2(QString::fromStdU16String(extended).contains("OTG Descriptor:"), c.name);

        Harness window(kStack);
        QAction* item = window.frame->extendedReportAction();
        c.pick(window);
        QVERIFY2(window.view().dumpText() == standard, c.name);

        QVERIFY2(window.frame->extendedReportNote()->isHidden(), c.name);
        item->trigger();
        QVERIFY2(item->isChecked(), c.name);
        QVERIFY2(window.view().dumpText() == extended, c.name);
        // The status bar marks the mode; the report itself is the extended
        // report as kavrolen-cli writes it.
        QVERIFY2(!window.frame->extendedReportNote()->isHidden(), c.name);
        QCOMPARE(window.frame->extendedReportNote()->text(), QString("Extended report"));
        QCOMPARE(window.paneText(), shown(extended));
        // The pick and what the window says of it stay.
        QCOMPARE(window.view().deviceCombo()->currentIndex(), c.listEntry);
        QCOMPARE(window.frame->statusText(), c.status);
        const MainView::Pick pick = window.view().pick();
        QVERIFY2(pick.kind == (c.target.kind == Target::Kind::Device ? NodeKind::Device
                                                                     : NodeKind::ExternalHub) &&
                     pick.index == c.target.index,
                 c.name);

        item->trigger();
        QVERIFY2(window.view().dumpText() == standard, c.name);
        QCOMPARE(window.paneText(), shown(standard));
        QVERIFY2(window.frame->extendedReportNote()->isHidden(), c.name);
    }
}

void ExtendedReportTest::switchingWithoutPickOrChangeLeavesThePane() {
    Harness window(kStack);
    QAction* item = window.frame->extendedReportAction();
    // Nothing picked: nothing to build.
    item->trigger();
    QCOMPARE(window.paneText(), QString());
    QVERIFY(window.view().dumpText().empty());
    QCOMPARE(window.frame->statusText(), QString("Please select the device to dump."));
    item->trigger();

    // A device the extended report adds nothing else to: the default report
    // with the location block after its header, which the pane then shows.
    const std::u16string plain = reportOf(kStack, kPlainDevice, false);
    std::u16string extended = reportOf(kStack, kPlainDevice, true);
    const std::size_t block = extended.find(u"Location:\r\nPort path: 1-1.1\r\n");
    const std::size_t blockEnd = extended.find(u"\r\n\r\n", extended.find(u"Report taken: "));
    QVERIFY(block != std::u16string::npos && blockEnd != std::u16string::npos);
    extended.erase(block, blockEnd + 4 - block);
    QVERIFY(extended == plain);
    window.choose(1);
    QVERIFY(window.view().dumpText() == plain);
    item->trigger();
    QVERIFY(window.view().dumpText() == reportOf(kStack, kPlainDevice, true));
}

void ExtendedReportTest::theChoiceIsKeptBetweenRuns() {
    {
        // Off the first time, with every report the default one, byte for byte.
        Harness window(kStack);
        QAction* item = window.frame->extendedReportAction();
        QCOMPARE(item->text(), QString("&Extended report"));
        QVERIFY(item->isCheckable() && !item->isChecked());
        QVERIFY(window.frame->viewMenu()->actions().contains(item));
        item->showStatusText(window.frame.get());
        QVERIFY(window.frame->statusBar()->currentMessage().startsWith("Show the extended report"));
        QVERIFY(!window.controller.topology().extendedReport());
        for (int entry : {1, 2}) {
            window.choose(entry);
            QVERIFY(window.view().dumpText() == reportOf(kStack, std::size_t(entry - 1)));
        }
        item->trigger();
    }
    QVERIFY(QSettings(QStringLiteral("Kavrolen"), QStringLiteral("kavrolen"))
                .value(QStringLiteral("view/extendedReport"))
                .toBool());
    {
        // On at the next start: the first report shown is the extended one.
        Harness window(kStack);
        QVERIFY(window.frame->extendedReportAction()->isChecked());
        window.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.frame.get()));
        QVERIFY(window.frame->extendedReportNote()->isVisible());
        window.choose(2);
        QVERIFY(window.view().dumpText() == reportOf(kStack, kOtgGadget, true));
        pickInTree(window, NodeKind::ExternalHub, 0);
        QVERIFY(window.view().dumpText() == reportOf(kStack, kHub, true));
        window.frame->extendedReportAction()->trigger();
    }
    Harness window(kStack);
    QVERIFY(!window.frame->extendedReportAction()->isChecked());
    window.choose(2);
    QVERIFY(window.view().dumpText() == reportOf(kStack, kOtgGadget, false));
}

void ExtendedReportTest::saveAndCopyTakeTheReportShown() {
    Harness window(kStack);
    window.choose(2);
    window.frame->extendedReportAction()->trigger();
    const std::u16string extended = reportOf(kStack, kOtgGadget, true);
    QVERIFY(window.view().dumpText() == extended);

    QTemporaryDir directory;
    window.savePath = directory.filePath("extended.txt");
    window.frame->saveDumpToFile();
    QVERIFY(window.messages.empty());
    QFile saved(window.savePath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The report is ASCII: one byte per unit, CR LF kept.
    QCOMPARE(saved.readAll(), QString::fromStdU16String(extended).toLatin1());

    QApplication::clipboard()->clear();
    window.frame->selectAll();
    window.frame->copyAction()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdU16String(extended));
}

// Check device reads what the checker needs in either mode; the report the
// window builds next is still of the mode the menu shows.
void ExtendedReportTest::checkingLeavesTheModeShown() {
    for (const bool on : {false, true}) {
        Harness window(kStack);
        if (on) {
            window.frame->extendedReportAction()->trigger();
        }
        pickInTree(window, NodeKind::ExternalHub, 0);
        window.frame->checkAction()->trigger();
        QCOMPARE(window.dialogs, QStringList{"Check device: OTG Hub (VID=0x5A17 PID=0x0110)"});
        QCOMPARE(window.controller.topology().extendedReport(), on);
        window.choose(2);
        QVERIFY(window.view().dumpText() == reportOf(kStack, kOtgGadget, on));
    }
}

QTEST_MAIN(ExtendedReportTest)
#include "extended_report_test.moc"
