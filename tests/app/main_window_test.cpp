// SPDX-License-Identifier: Apache-2.0
// The main window over simulated USB stacks: the device list, the report
// pane, Refresh, Save, Copy and Select All, the Edit menu, the status bar and
// the window's size. Message boxes and the save dialog are answered by the
// shared window harness's hooks.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <tuple>

#include "app/backend_choice.h"
#include "window_harness.h"

using namespace kavrolen;
using namespace kavrolen::app;
using namespace kavrolen::app::testing;

namespace {

// Two devices on one root hub. The first one's product string holds U+00E9
// and U+4E2D, which the saved file keeps as one byte and leaves out.
constexpr char kTwoDevices[] = R"json({
  "formatVersion": 1,
  "hostControllers": [{
    "path": "\\\\?\\pci#test_hc#1",
    "driverKey": "{hc}\\0000",
    "description": "Test Host Controller",
    "rootHub": {
      "name": "TEST_ROOT_HUB",
      "ports": [
        { "device": {
            "connection": { "status": 1, "speed": 1, "address": 2, "configurationValue": 1 },
            "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 00 01 00 01 01 02 00 01",
            "configurations": ["09 02 12 00 01 01 00 80 32 09 04 00 00 00 03 01 01 00"],
            "strings": [{ "index": 1, "text": "Kavrolen Tests" },
                        { "index": 2, "text": "Caf\u00e9 \u4e2d Keyboard" }],
            "driverKey": "{dev}\\0001", "description": "Test Keyboard" } },
        { "device": {
            "connection": { "status": 1, "speed": 1, "address": 3, "configurationValue": 1 },
            "deviceDescriptor": "12 01 10 01 00 00 00 08 56 4B 01 01 00 01 00 01 00 01",
            "configurations": ["09 02 12 00 01 01 00 80 32 09 04 00 00 00 03 01 02 00"],
            "strings": [{ "index": 1, "text": "Test Mouse" }],
            "driverKey": "{dev}\\0002", "description": "Test Mouse" } }
      ]
    }
  }]
})json";

constexpr char kNoDevices[] = R"json({ "formatVersion": 1, "hostControllers": [] })json";

const QString kKeyboardLabel =
    QString::fromUtf8("Caf\u00e9 \u4e2d Keyboard (VID=0x4B56 PID=0x0100)");
const QString kMouseLabel = QStringLiteral("Test Mouse (VID=0x4B56 PID=0x0101)");

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startupListsPromptAndLabels();
    void startupWithoutDevicesTellsUser();
    void choosingEntryShowsReport();
    void choosingPromptEmptiesPane();
    void refreshRefillsList();
    void saveWritesReportBytes();
    void saveWithoutReportWarns();
    void saveReportsUnwritableTarget();
    void selectAllThenCopy();
    void copyWithoutSelectionKeepsClipboard();
    void copyFollowsSelection();
    void commandsHaveStandardKeys();
    void menuPromptsCoverStatusPane();
    void sizeAndResize();
    void simulateVariableChoosesStack();
};

void MainWindowTest::initTestCase() {
    isolateSettings();
}

void MainWindowTest::startupListsPromptAndLabels() {
    Harness window(kTwoDevices);
    QCOMPARE(window.entries(),
             (QStringList{"Please select the device to dump.", kKeyboardLabel, kMouseLabel}));
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 0);
    QCOMPARE(window.paneText(), QString());
    QVERIFY(window.view().dumpText().empty());
    QCOMPARE(window.frame->statusText(), QString("Please select the device to dump."));
    QVERIFY(window.messages.empty());
    QCOMPARE(window.frame->windowTitle(), QString("Kavrolen"));
}

void MainWindowTest::startupWithoutDevicesTellsUser() {
    Harness window(kNoDevices);
    QCOMPARE(window.messages.size(), size_t(1));
    QCOMPARE(window.messages[0].icon, QMessageBox::Information);
    QCOMPARE(window.messages[0].text,
             QString("No USB devices available.\nPlease connect a device and click Refresh."));
    // Before the window is shown.
    QVERIFY(!window.messages[0].windowShown);
    QCOMPARE(window.entries(), QStringList{"No USB devices available."});
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 0);
    QCOMPARE(window.frame->statusText(), QString("No USB devices available."));
}

void MainWindowTest::choosingEntryShowsReport() {
    Harness window(kTwoDevices);
    window.frame->show();
    QVERIFY(QTest::qWaitForWindowActive(window.frame.get()));

    window.choose(2);
    const std::u16string expected = reportOf(kTwoDevices, 1);
    QVERIFY(QString::fromStdU16String(expected).startsWith("Information for device Test Mouse"));
    QCOMPARE(QString::fromStdU16String(window.view().dumpText()),
             QString::fromStdU16String(expected));
    QCOMPARE(window.paneText(), QString::fromStdU16String(expected).remove('\r'));
    QCOMPARE(window.frame->statusText(), "Device: " + kMouseLabel);
    QCOMPARE(QApplication::focusWidget(), window.view().dumpEdit());

    window.choose(1);
    QCOMPARE(QString::fromStdU16String(window.view().dumpText()),
             QString::fromStdU16String(reportOf(kTwoDevices, 0)));
    QCOMPARE(window.frame->statusText(), "Device: " + kKeyboardLabel);
}

void MainWindowTest::choosingPromptEmptiesPane() {
    Harness window(kTwoDevices);
    window.choose(1);
    QVERIFY(!window.paneText().isEmpty());
    window.choose(0);
    QCOMPARE(window.paneText(), QString());
    QVERIFY(window.view().dumpText().empty());
    QCOMPARE(window.frame->statusText(), QString("Please select the device to dump."));
}

void MainWindowTest::refreshRefillsList() {
    Harness window(kTwoDevices);
    window.choose(2);

    // The same devices: the same list, the prompt chosen, the pane empty.
    QTest::mouseClick(window.view().refreshButton(), Qt::LeftButton);
    QCOMPARE(window.entries(),
             (QStringList{"Please select the device to dump.", kKeyboardLabel, kMouseLabel}));
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 0);
    QCOMPARE(window.paneText(), QString());
    QCOMPARE(window.frame->statusText(), QString("Please select the device to dump."));

    // Every device unplugged: no message box this time.
    window.choose(1);
    window.backend->replace(stackBackend(kNoDevices));
    QTest::mouseClick(window.view().refreshButton(), Qt::LeftButton);
    QCOMPARE(window.entries(), QStringList{"No USB devices available."});
    QCOMPARE(window.frame->statusText(), QString("No USB devices available."));
    QCOMPARE(window.paneText(), QString());
    QVERIFY(window.view().dumpText().empty());
    QVERIFY(window.messages.empty());
}

void MainWindowTest::saveWritesReportBytes() {
    Harness window(kTwoDevices);
    QTemporaryDir directory;
    window.savePath = directory.filePath("DescriptorDump.txt");
    window.choose(1);
    const std::u16string& report = window.view().dumpText();
    QVERIFY(report.find(u'\u4e2d') != std::u16string::npos);

    window.frame->saveDumpToFile();
    QCOMPARE(window.saveDialogs, 1);
    QVERIFY(window.messages.empty());
    QFile file(window.savePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // No byte order mark: the file starts with the report's first line.
    QVERIFY(bytes.startsWith("Information for device Caf\xe9  Keyboard (VID=0x4B56"));
    // U+4E2D is left out, as UTF-16 and as UTF-8 alike; U+00E9 is one byte.
    QVERIFY(!bytes.contains("\x2d\x4e") && !bytes.contains("\xe4\xb8\xad"));
    QVERIFY(!bytes.contains("\xc3\xa9"));
    // Every line ends in one CR LF.
    QVERIFY(!bytes.contains("\r\r"));
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QCOMPARE(bytes.count("\r\n"), qsizetype(std::count(report.begin(), report.end(), u'\n')));
    // One byte per unit, less the units above 0xFF.
    const auto wide =
        std::count_if(report.begin(), report.end(), [](char16_t u) { return u > 0xFF; });
    QCOMPARE(bytes.size(), qsizetype(report.size() - wide));
    QVERIFY(bytes.endsWith("Caf\xe9  Keyboard (VID=0x4B56 PID=0x0100)"));
}

void MainWindowTest::saveWithoutReportWarns() {
    Harness window(kTwoDevices);
    window.frame->saveDumpToFile();
    QCOMPARE(window.saveDialogs, 0);
    QCOMPARE(window.messages.size(), size_t(1));
    QCOMPARE(window.messages[0].icon, QMessageBox::Warning);
    QCOMPARE(window.messages[0].text, QString("No descriptor dump that can be saved to file."));
}

void MainWindowTest::saveReportsUnwritableTarget() {
    Harness window(kTwoDevices);
    window.choose(1);

    // Cancelled: nothing happens.
    window.savePath.clear();
    window.frame->saveDumpToFile();
    QCOMPARE(window.saveDialogs, 1);
    QVERIFY(window.messages.empty());

    QTemporaryDir directory;
    window.savePath = directory.filePath("gone/DescriptorDump.txt");
    window.frame->saveDumpToFile();
    QCOMPARE(window.messages.size(), size_t(1));
    QCOMPARE(window.messages[0].icon, QMessageBox::Warning);
    const QString& text = window.messages[0].text;
    QVERIFY2(text.contains(window.savePath), qPrintable(text));
    // The reason follows the name.
    QVERIFY2(text.section(window.savePath, 1).trimmed().size() > 0, qPrintable(text));
    QVERIFY(!QFile::exists(window.savePath));
}

void MainWindowTest::selectAllThenCopy() {
    Harness window(kTwoDevices);
    window.frame->show();
    QVERIFY(QTest::qWaitForWindowActive(window.frame.get()));
    window.choose(1);
    window.view().deviceCombo()->setFocus();

    window.frame->selectAllAction()->trigger();
    ReportPane* pane = window.view().dumpEdit();
    QCOMPARE(QApplication::focusWidget(), pane);
    QCOMPARE(pane->textCursor().selectionStart(), 0);
    QCOMPARE(pane->textCursor().position(), pane->document()->characterCount() - 1);

    QApplication::clipboard()->clear();
    window.frame->copyAction()->setEnabled(true);
    window.frame->copyAction()->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromStdU16String(window.view().dumpText()));

    // The shortcuts do the same from the device list.
    QApplication::clipboard()->clear();
    window.view().deviceCombo()->setFocus();
    QTest::keyClick(window.view().deviceCombo(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), pane);
    QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromStdU16String(window.view().dumpText()));
}

void MainWindowTest::copyWithoutSelectionKeepsClipboard() {
    Harness window(kTwoDevices);
    window.choose(1);
    QVERIFY(!window.view().dumpEdit()->textCursor().hasSelection());
    QApplication::clipboard()->setText("kept");
    window.frame->copyCommand();
    QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
}

// Copy is enabled exactly while the pane has a selection: the pane says so
// as the selection comes and goes, and the Edit menu shows the same when it
// opens.
void MainWindowTest::copyFollowsSelection() {
    Harness window(kTwoDevices);
    QAction* copy = window.frame->copyAction();
    QVERIFY(!copy->isEnabled());
    window.choose(1);
    QVERIFY(!copy->isEnabled());
    emit window.frame->editMenu()->aboutToShow();
    QVERIFY(!copy->isEnabled());

    window.frame->selectAll();
    QVERIFY(copy->isEnabled());
    emit window.frame->editMenu()->aboutToShow();
    QVERIFY(copy->isEnabled());

    // A click in the pane takes the selection away.
    ReportPane* pane = window.view().dumpEdit();
    QTextCursor caret = pane->textCursor();
    caret.clearSelection();
    pane->setTextCursor(caret);
    QVERIFY(!copy->isEnabled());

    window.frame->selectAll();
    window.choose(0);
    QVERIFY(!copy->isEnabled());
}

// The commands carry the desktop's standard keys: Ctrl+S, Ctrl+C, Ctrl+A,
// Ctrl+F, F3 and Shift+F3, and F5 for Refresh; the menu items keep their
// texts.
void MainWindowTest::commandsHaveStandardKeys() {
    Harness window(kTwoDevices);
    MainFrame& frame = *window.frame;
    const std::vector<std::tuple<QAction*, QString, QKeySequence>> commands = {
        {frame.saveAction(), "Save to file...", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {frame.copyAction(), "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {frame.selectAllAction(), "Select A&ll", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {frame.findAction(), "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {frame.findNextAction(), "Find &Next", QKeySequence(Qt::Key_F3)},
        {frame.findPreviousAction(), "Find Pre&vious", QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        {frame.refreshAction(), "&Refresh", QKeySequence(Qt::Key_F5)},
    };
    for (const auto& [action, text, key] : commands) {
        QCOMPARE(action->text(), text);
        QVERIFY2(action->shortcuts().contains(key), qPrintable(text));
    }
    QCOMPARE(frame.saveAction()->shortcut(), QKeySequence(QKeySequence::Save));
    QCOMPARE(frame.refreshAction()->shortcut(), QKeySequence(Qt::Key_F5));

    // F5 is the Refresh button's: the pane is emptied and the prompt chosen.
    frame.show();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    window.choose(2);
    QVERIFY(!window.paneText().isEmpty());
    QTest::keyClick(window.view().dumpEdit(), Qt::Key_F5);
    QCOMPARE(window.paneText(), QString());
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 0);
}

void MainWindowTest::menuPromptsCoverStatusPane() {
    Harness window(kTwoDevices);
    const std::vector<std::pair<QAction*, QString>> prompts = {
        {window.frame->saveAction(), "Save the descriptor dump to a file"},
        {window.frame->exitAction(), "Quit the application"},
        {window.frame->copyAction(), "Copy the selection and put it on the Clipboard"},
        {window.frame->selectAllAction(), "Select the entire descriptor dump"},
        {window.frame->aboutAction(), "Display program information, version number and copyright"},
    };
    for (const auto& [action, prompt] : prompts) {
        // What highlighting the item in an open menu does.
        action->showStatusText(window.frame.get());
        QCOMPARE(window.frame->statusBar()->currentMessage(), prompt);
    }
    // The menu closes: the pane's own text is back.
    QStatusTipEvent closed{QString()};
    QApplication::sendEvent(window.frame.get(), &closed);
    QCOMPARE(window.frame->statusBar()->currentMessage(), QString());
    QCOMPARE(window.frame->statusText(), QString("Please select the device to dump."));
}

void MainWindowTest::sizeAndResize() {
    Harness window(kTwoDevices);
    QCOMPARE(window.frame->size(), QSize(650, 600));
    window.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.frame.get()));

    MainView& view = window.view();
    const QRect list = view.deviceCombo()->geometry();
    const QRect refresh = view.refreshButton()->geometry();
    const QRect pane = view.dumpEdit()->geometry();
    const int refreshMargin = view.width() - refresh.right();

    window.frame->resize(800, 700);
    QTRY_COMPARE(window.frame->size(), QSize(800, 700));
    // The list and the pane widen, the pane grows taller, Refresh keeps its
    // distance from the right edge.
    QCOMPARE(view.deviceCombo()->width(), list.width() + 150);
    QCOMPARE(view.dumpEdit()->width(), pane.width() + 150);
    QCOMPARE(view.dumpEdit()->height(), pane.height() + 100);
    QCOMPARE(view.width() - view.refreshButton()->geometry().right(), refreshMargin);
    QCOMPARE(view.refreshButton()->size(), refresh.size());

    window.frame->resize(100, 100);
    QTRY_COMPARE(window.frame->size(), QSize(450, 400));
}

void MainWindowTest::simulateVariableChoosesStack() {
    const auto deviceCount = [](const BackendSelection& chosen) {
        Kavrolen_AppController controller(chosen.backend);
        controller.enumerate();
        return controller.topology().devices().size();
    };
    const BackendSelection demo = chooseBackend(std::string("demo"));
    QCOMPARE(QString::fromStdString(demo.note), QString());
    QVERIFY(deviceCount(demo) > 0);

    QTemporaryDir directory;
    const QString fixture = directory.filePath("two.json");
    QFile file(fixture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kTwoDevices);
    file.close();
    const BackendSelection fromFile = chooseBackend(fixture.toStdString());
    QCOMPARE(QString::fromStdString(fromFile.note), QString());
    QCOMPARE(deviceCount(fromFile), size_t(2));

    // An unreadable fixture is said on stderr; the list is empty.
    const BackendSelection missing = chooseBackend(directory.filePath("none.json").toStdString());
    QVERIFY2(QString::fromStdString(missing.note).contains("none.json"), missing.note.c_str());
    QCOMPARE(deviceCount(missing), size_t(0));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
