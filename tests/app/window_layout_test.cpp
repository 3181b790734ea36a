// SPDX-License-Identifier: Apache-2.0
// How the window divides its width: the device tree dock as wide as its
// widest line, up to a share of the window, at any window size and after new
// lines came in; a width the user drags it to is kept, also for the next run.
#include <QDockWidget>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QWindow>

#include "app/device_tree.h"
#include "usb/choice/usb_stack_choice.h"
#include "window_harness.h"

using namespace kavrolen;
using namespace kavrolen::app;
using namespace kavrolen::app::testing;

namespace {

// One device with a short name.
constexpr char kShortLines[] = R"json({ "formatVersion": 1, "hostControllers": [{
    "path": "\\\\?\\pci#hc#1", "driverKey": "hc", "description": "HC",
    "rootHub": { "name": "ROOT", "ports": [
      { "device": {
          "connection": { "status": 1, "speed": 1, "address": 2, "configurationValue": 1 },
          "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 00 01 00 01 00 01 00 01",
          "configurations": ["09 02 12 00 01 01 00 80 32 09 04 00 00 00 03 01 01 00"],
          "strings": [{ "index": 1, "text": "Key" }],
          "driverKey": "{dev}\\0001", "description": "Key" } }] } }] })json";

constexpr char kWidthKey[] = "view/deviceTreeWidth";

QSettings userSettings() {
    return QSettings(QStringLiteral("Kavrolen"), QStringLiteral("kavrolen"));
}

void showAt(Harness& window, QSize size) {
    window.frame->resize(size);
    window.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.frame.get()));
    QTRY_COMPARE(window.frame->size(), size);
    // The dock's layout follows on the event loop.
    QTest::qWait(20);
}

DeviceTree& treeOf(Harness& window) {
    return *window.view().deviceTree();
}

// A line of the tree does not fit: the tree scrolls sideways.
bool linesCut(Harness& window) {
    return treeOf(window).horizontalScrollBar()->maximum() > 0;
}

int shareOf(int windowWidth) {
    return windowWidth * MainFrame::kTreeDockSharePercent / 100;
}

}  // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }
    void init() { userSettings().remove(kWidthKey); }
    void dockFitsItsLinesUpToAShare();
    void dockFollowsNewLines();
    void draggedWidthIsKept();
};

// (The dock kept 230 pixels at any window size: "Port 1: Demo Flas".)
void WindowLayoutTest::dockFitsItsLinesUpToAShare() {
    Harness window(chooseUsbStack(UsbStackKind::Demo).backend, {});
    QDockWidget* dock = window.frame->deviceTreeDock();
    showAt(window, {1600, 1000});
    QTRY_VERIFY(!linesCut(window));
    QVERIFY(dock->width() >= treeOf(window).widestLine());
    QVERIFY(dock->width() <= shareOf(1600));

    // A narrower window: the report keeps the larger part.
    for (const QSize size : {QSize(800, 600), QSize(650, 600)}) {
        window.frame->resize(size);
        QTRY_COMPARE(window.frame->size(), size);
        QTRY_VERIFY2(dock->width() <= shareOf(size.width()),
                     qPrintable(QString("%1 px in %2").arg(dock->width()).arg(size.width())));
        QVERIFY(dock->width() >= MainFrame::kTreeDockMinimumWidth);
    }
    // And wide again: every line whole.
    window.frame->resize(1600, 1000);
    QTRY_VERIFY(!linesCut(window));
    // Fitting is no choice of the user's.
    QVERIFY(!userSettings().contains(kWidthKey));
}

void WindowLayoutTest::dockFollowsNewLines() {
    Harness window(kShortLines);
    QDockWidget* dock = window.frame->deviceTreeDock();
    showAt(window, {1600, 1000});
    QVERIFY(!linesCut(window));
    const int narrow = dock->width();
    QVERIFY2(narrow < shareOf(1600), qPrintable(QString::number(narrow)));

    // Devices with longer names come: the dock widens for them.
    window.backend->replace(chooseUsbStack(UsbStackKind::Demo).backend);
    window.frame->refreshAction()->trigger();
    QTRY_VERIFY(!linesCut(window));
    QVERIFY(dock->width() > narrow);
}

void WindowLayoutTest::draggedWidthIsKept() {
    int dragged = 0;
    {
        Harness window(chooseUsbStack(UsbStackKind::Demo).backend, {});
        QDockWidget* dock = window.frame->deviceTreeDock();
        showAt(window, {1200, 800});
        const int fitted = dock->width();
        // The edge between the dock and the report, dragged 60 pixels to
        // the left.
        const QPoint edge((dock->geometry().right() + window.frame->centralWidget()->x()) / 2,
                          dock->geometry().center().y());
        QWindow* handle = window.frame->windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, {}, edge);
        QTest::mouseMove(handle, edge - QPoint(30, 0));
        QTest::mouseMove(handle, edge - QPoint(60, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, edge - QPoint(60, 0));
        QTRY_VERIFY(dock->width() < fitted - 40);
        dragged = dock->width();
        QCOMPARE(userSettings().value(kWidthKey).toInt(), dragged);

        // Kept while the window changes its size and the tree its lines.
        window.frame->resize(1500, 900);
        QTRY_COMPARE(window.frame->width(), 1500);
        QTest::qWait(20);
        QCOMPARE(dock->width(), dragged);
        window.frame->refreshAction()->trigger();
        QTest::qWait(20);
        QCOMPARE(dock->width(), dragged);
    }
    // And at the next start.
    Harness window(chooseUsbStack(UsbStackKind::Demo).backend, {});
    showAt(window, {1200, 800});
    QCOMPARE(window.frame->deviceTreeDock()->width(), dragged);
}

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
