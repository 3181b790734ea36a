// SPDX-License-Identifier: Apache-2.0
// Tools / Compare devices: two devices of the shown stack, or a device and one
// of a capture file, compared field by field as `kavrolen-cli diff` does, and
// a line that shows its field in the report of the device it names.
#include "app/compare_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "window_harness.h"

using namespace kavrolen;
using namespace kavrolen::app;
using namespace kavrolen::app::testing;

namespace {

// Two full-speed devices that differ in one endpoint's wMaxPacketSize
// (0x0008 and 0x0040, bytes 22-23 of the configuration).
QString stack(const char* secondMaxPower) {
    return QStringLiteral(R"json({ "formatVersion": 1, "hostControllers": [{
    "path": "\\\\?\\pci#test_hc#1", "driverKey": "hc", "description": "Test Host Controller",
    "rootHub": { "name": "ROOT", "ports": [
      { "device": {
        "connection": { "status": 1, "speed": 1, "address": 2, "configurationValue": 1 },
        "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01",
        "configurations": ["09 02 19 00 01 01 00 80 32 09 04 00 00 01 FF 00 00 00 07 05 81 03 08 00 0A"],
        "driverKey": "d1" } },
      { "device": {
        "connection": { "status": 1, "speed": 1, "address": 3, "configurationValue": 1 },
        "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01",
        "configurations": ["09 02 19 00 01 01 00 80 %1 09 04 00 00 01 FF 00 00 00 07 05 81 03 40 00 0A"],
        "driverKey": "d2" } }
    ] } }] })json")
        .arg(QString::fromLatin1(secondMaxPower));
}

struct Compared {
    Harness window{stack("32").toStdString()};
    UiHooks hooks;
    QString capturePath;
    QStringList messages;
    std::unique_ptr<CompareDialog> dialog;
    Compared() {
        hooks.openFileName = [this](QWidget*) { return capturePath; };
        hooks.message = [this](QWidget*, QMessageBox::Icon, const QString& text) {
            messages << text;
        };
        dialog = std::make_unique<CompareDialog>(window.controller, hooks);
        QObject::connect(dialog.get(), &CompareDialog::fieldChosen, &window.view(),
                         &MainView::showField);
    }
    QStringList lines() const {
        QStringList out;
        for (int i = 0; i < dialog->list()->count(); ++i) {
            out << dialog->list()->item(i)->text();
        }
        return out;
    }
};

}  // namespace

class CompareDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }
    void twoDevicesOfTheStack();
    void aDeviceAndACapture();
    void aFieldOnlyTheExtendedReportShows();
    void aDeviceThatIsGone();
    void theMenuRunsIt();
};

void CompareDialogTest::twoDevicesOfTheStack() {
    Compared c;
    QCOMPARE(c.dialog->first()->count(), 2);
    QCOMPARE(c.dialog->second()->currentIndex(), 1);
    c.dialog->compare();
    QCOMPARE(c.lines(),
             QStringList{"~ configuration 1 / interface 0 alt 0 / endpoint 0x81 / wMaxPacketSize: "
                         "0x0008 (8 Bytes) at 0x0016 -> 0x0040 (64 Bytes) at 0x0016"});
    QCOMPARE(c.dialog->summary()->text(), QString("1 difference(s)"));

    // The line shows its field in the first device's report: the cursor on
    // its row, the field linked with its bytes.
    c.dialog->chooseLine(0);
    QCOMPARE(c.window.view().pick().kind, NodeKind::Device);
    QCOMPARE(c.window.view().pick().index, std::size_t{0});
    const FieldLink* link = c.window.view().linkedField();
    QVERIFY(link != nullptr);
    QCOMPARE(QString::fromStdU16String(link->field->name), QString("wMaxPacketSize"));
    QCOMPARE(link->field->offset, std::size_t{22});
    QCOMPARE(link->buffer->kind, descriptors::BufferKind::Configuration);

    // The same device on both sides: nothing differs.
    c.dialog->second()->setCurrentIndex(0);
    c.dialog->compare();
    QVERIFY(c.lines().isEmpty());
    QCOMPARE(c.dialog->summary()->text(), QString("The descriptors are the same."));
}

void CompareDialogTest::aDeviceAndACapture() {
    Compared c;
    QTemporaryDir dir;
    c.capturePath = dir.filePath("after.json");
    QFile file(c.capturePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(stack("FA").toUtf8());  // MaxPower 500 mA in the second device
    file.close();
    QTest::mouseClick(c.dialog->openCaptureButton(), Qt::LeftButton);
    QCOMPARE(c.dialog->first()->count(), 4);
    QVERIFY(c.dialog->first()->itemText(3).startsWith("after.json: "));
    // The shown stack's second device against the capture's.
    c.dialog->first()->setCurrentIndex(1);
    c.dialog->second()->setCurrentIndex(3);
    QTest::mouseClick(c.dialog->compareButton(), Qt::LeftButton);
    QCOMPARE(c.lines(), QStringList{"~ configuration 1 / MaxPower: 0x32 (100 mA) at 0x0008 -> 0xFA "
                                    "(500 mA) at 0x0008"});
    // The line shows the field in the report of the shown stack's device.
    c.dialog->chooseLine(0);
    QCOMPARE(c.window.view().pick().index, std::size_t{1});
    QCOMPARE(QString::fromStdU16String(c.window.view().linkedField()->field->name),
             QString("MaxPower"));

    // A file that is no capture: a message, and the lists stay as they were.
    c.capturePath = dir.filePath("missing.json");
    QTest::mouseClick(c.dialog->openCaptureButton(), Qt::LeftButton);
    QCOMPARE(c.messages.size(), 1);
    QVERIFY(c.messages[0].contains("missing.json"));
    QCOMPARE(c.dialog->first()->count(), 4);

    // A capture of a stack without devices: said so, rather than nothing.
    c.capturePath = dir.filePath("empty.json");
    QFile empty(c.capturePath);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.write(R"json({ "formatVersion": 1, "hostControllers": [] })json");
    empty.close();
    QTest::mouseClick(c.dialog->openCaptureButton(), Qt::LeftButton);
    QCOMPARE(c.messages.size(), 2);
    QVERIFY(c.messages[1].contains("empty.json"));
    QCOMPARE(c.dialog->first()->count(), 4);
}

// Two video devices whose Video Control header differs in dwClockFrequency
// (bytes 25-28 of the configuration): only the extended report decodes it.
QString videoStack() {
    const QString device = QStringLiteral(R"json({ "device": {
        "connection": { "status": 1, "speed": 1, "address": %1, "configurationValue": 1 },
        "deviceDescriptor": "12 01 00 02 EF 02 01 40 56 4B 02 00 00 01 00 00 00 01",
        "configurations": ["09 02 26 00 01 01 00 80 32 09 04 00 00 01 0E 01 00 00 0D 24 01 00 01 0D 00 %2 01 01 07 05 81 03 08 00 0A"],
        "driverKey": "v%1" } })json");
    return QStringLiteral(R"json({ "formatVersion": 1, "hostControllers": [{
    "path": "\\\\?\\pci#test_hc#1", "driverKey": "hc", "description": "Test Host Controller",
    "rootHub": { "name": "ROOT", "ports": [ %1, %2 ] } }] })json")
        .arg(device.arg(2).arg("80 8D 5B 00"), device.arg(3).arg("00 1B B7 00"));
}

void CompareDialogTest::aFieldOnlyTheExtendedReportShows() {
    Harness window(videoStack().toStdString());
    window.frame->extendedReportAction()->setChecked(false);
    UiHooks hooks;
    CompareDialog dialog(window.controller, hooks);
    QObject::connect(&dialog, &CompareDialog::fieldChosen, &window.view(), &MainView::showField);
    dialog.compare();
    QCOMPARE(dialog.list()->count(), 1);
    QVERIFY(dialog.list()->item(0)->text().contains("dwClockFrequency"));
    // The default report shows the header's bytes only: the line turns the
    // extended report on to show its field.
    dialog.chooseLine(0);
    QVERIFY(window.frame->extendedReportAction()->isChecked());
    const FieldLink* link = window.view().linkedField();
    QVERIFY(link != nullptr);
    QCOMPARE(QString::fromStdU16String(link->field->name), QString("dwClockFrequency"));
    QCOMPARE(link->field->offset, std::size_t{25});
}

// The device went between the listing and Compare: a message with its label
// and the error code as kavrolen-cli writes it, and no lines.
void CompareDialogTest::aDeviceThatIsGone() {
    Compared c;
    c.window.backend->replace(
        stackBackend(R"json({ "formatVersion": 1, "hostControllers": [] })json"));
    c.window.controller.enumerate();
    c.dialog->compare();
    QCOMPARE(c.messages.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^The descriptors of .+ could not be collected )"
                                               R"(\(error 0x[0-9A-F]{8}\)\.$)"))
                 .match(c.messages[0])
                 .hasMatch(),
             qPrintable(c.messages[0]));
    QVERIFY(c.lines().isEmpty());
}

void CompareDialogTest::theMenuRunsIt() {
    Harness window(stack("32").toStdString());
    window.frame->compareAction()->trigger();
    QCOMPARE(window.dialogs, QStringList{"Compare devices"});
}

QTEST_MAIN(CompareDialogTest)
#include "compare_dialog_test.moc"
