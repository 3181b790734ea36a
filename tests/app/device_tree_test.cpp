// SPDX-License-Identifier: Apache-2.0
// The device tree dock: what it shows for the demo stack and for a stack
// with hubs three deep, and how it keeps in step with the device list.
#include "app/device_tree.h"

#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include "usb/choice/usb_stack_choice.h"
#include "window_harness.h"

using namespace kavrolen;
using namespace kavrolen::app;
using namespace kavrolen::app::testing;

namespace {

// Every line of the tree, indented by two blanks a level.
QStringList treeLines(const DeviceTree& tree) {
    QStringList lines;
    for (QTreeWidgetItemIterator it(const_cast<DeviceTree*>(&tree)); *it != nullptr; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) {
            ++depth;
        }
        lines << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    }
    return lines;
}

std::string identityFixture() {
    QFile file(QStringLiteral(KAVROLEN_SOURCE_DIR "/tests/fixtures/stacks/identity_stack.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("identity_stack.json cannot be read");
    }
    return file.readAll().toStdString();
}

// A point on a line's text, inside the viewport however long the line is.
QPoint onLine(const DeviceTree& tree, QTreeWidgetItem* item) {
    const QRect rect = tree.visualItemRect(item);
    return {rect.left() + 12, rect.center().y()};
}

QTreeWidgetItem* lineStartingWith(const DeviceTree& tree, const QString& start) {
    for (QTreeWidgetItemIterator it(const_cast<DeviceTree*>(&tree)); *it != nullptr; ++it) {
        if ((*it)->text(0).startsWith(start)) {
            return *it;
        }
    }
    return nullptr;
}

}  // namespace

class DeviceTreeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }
    void demoStackTree();
    void hubsThreeDeep();
    void identicalControllersToldApart();
    void listPicksInTree();
    void treePicksInList();
    void hubReportFromTree();
    void keyboardWalksTheTree();
    void dockIsARememberedViewChoice();
};

void DeviceTreeTest::demoStackTree() {
    Harness window(chooseUsbStack(UsbStackKind::Demo).backend, {});
    const DeviceTree& tree = *window.view().deviceTree();
    QCOMPARE(
        treeLines(tree),
        (QStringList{
            "Kavrolen Demo Enhanced Host Controller - E201 (usbhc1, bus 1)",
            "  Root hub, 6 ports (usb1, bus 1)",
            "    Port 1: Demo Keyboard and Mouse (VID=0x4B56 PID=0x0001), 12 Mbit/s",
            "    Port 2: Demo 4-Port Hub (VID=0x4B56 PID=0x0010), 480 Mbit/s",
            "      Port 1: Demo ACM Modem (VID=0x4B56 PID=0x0020), 12 Mbit/s",
            "      Port 2: Demo 2-Port Hub (VID=0x4B56 PID=0x0011), 480 Mbit/s",
            "        Port 1: Demo Flash Stick (VID=0x4B56 PID=0x0030), 480 Mbit/s",
            "        Port 2: Demo Programmable Controller (VID=0x4B56 PID=0x0040), 12 Mbit/s",
            "      Port 3: Demo Ethernet Adapter (VID=0x4B56 PID=0x0050), 12 Mbit/s",
            "    Port 3: Demo Headset (VID=0x3F21 PID=0x0A17), 12 Mbit/s",
            "    Port 4: Demo Dual-Configuration Device (VID=0x4B56 PID=0x0060), 12 Mbit/s",
            "    Port 6: Demo Device With A Broken Descriptor (VID=0x4B56 PID=0x0070), 12 Mbit/s",
            "Kavrolen Demo eXtensible Host Controller - E301 (usbhc2, bus 2)",
            "  Root hub, 4 ports (usb2, bus 2)",
            "    Port 1: Demo SuperSpeed Data Logger (VID=0x4B56 PID=0x0080), 5 Gbit/s",
            "    Port 2: Demo Audio Interface (VID=0x3F21 PID=0x0A20), 480 Mbit/s",
            "    Port 3: Demo MIDI Keyboard (VID=0x3F21 PID=0x0A30), 12 Mbit/s",
        }));
    // Every device line stands for the device of the list with that label,
    // and says its port path.
    int devices = 0;
    for (QTreeWidgetItemIterator it(const_cast<DeviceTree*>(&tree)); *it != nullptr; ++it) {
        const auto kind = static_cast<NodeKind>((*it)->data(0, DeviceTree::KindRole).toInt());
        QVERIFY(!(*it)->icon(0).isNull());
        if (kind != NodeKind::Device) {
            continue;
        }
        ++devices;
        const int index = (*it)->data(0, DeviceTree::IndexRole).toInt();
        QVERIFY((*it)->text(0).contains(window.entries().at(index + 1)));
        const auto& node = window.controller.topology().devices().at(std::size_t(index));
        QCOMPARE((*it)->toolTip(0), "Port path " + QString::fromStdString(node.identity.portPath));
    }
    QCOMPARE(devices, window.entries().size() - 1);
    // The kinds have icons of their own.
    QVERIFY(nodeIcon(NodeKind::HostController).pixmap(16).toImage() !=
            nodeIcon(NodeKind::Device).pixmap(16).toImage());
    QVERIFY(nodeIcon(NodeKind::ExternalHub).pixmap(16).toImage() !=
            nodeIcon(NodeKind::Device).pixmap(16).toImage());
}

void DeviceTreeTest::hubsThreeDeep() {
    Harness window(identityFixture());
    QCOMPARE(treeLines(*window.view().deviceTree()),
             (QStringList{
                 "Fixture EHCI Controller (usbhc1, bus 1)",
                 "  Root hub, 4 ports (usb1, bus 1)",
                 "    Port 1: Fixture Hub A (VID=0x5A17 PID=0x0100), 12 Mbit/s",
                 "      Port 1: Fixture Hub B (VID=0x5A17 PID=0x0101), 12 Mbit/s",
                 "        Port 1: USB\\Vendor_5A17_Product_0102, 12 Mbit/s",
                 "          Port 1: Deep Sensor (VID=0x5A17 PID=0x0002), 1.5 Mbit/s",
                 "        Port 2: Twin Board (VID=0x5A17 PID=0x0001), 12 Mbit/s",
                 "    Port 2: Twin Board (VID=0x5A17 PID=0x0001), 12 Mbit/s",
                 "    Port 4: USB\\Vendor_5A17_Product_00FF, 12 Mbit/s",
                 "Fixture xHCI Controller (usbhc3, bus 3)",
                 "  Root hub, 1 port (usb3, bus 3)",
                 "    Port 1: Fast Logger (VID=0x6C02 PID=0x0001), 10 Gbit/s",
             }));
    // The two Twin Boards are told apart by their port paths.
    const DeviceTree& tree = *window.view().deviceTree();
    QStringList twinPaths;
    for (QTreeWidgetItemIterator it(const_cast<DeviceTree*>(&tree)); *it != nullptr; ++it) {
        if ((*it)->text(0).contains("Twin Board")) {
            twinPaths << (*it)->toolTip(0);
        }
    }
    QCOMPARE(twinPaths, (QStringList{"Port path 1-1.1.2", "Port path 1-2"}));
}

// Controllers of one kind, as a machine with many dummy controllers has
// them: each line names its bus. (They were identical lines, the bus only
// in the tooltip.)
void DeviceTreeTest::identicalControllersToldApart() {
    QString controllers;
    for (int bus : {2, 3, 7}) {
        controllers += QString(R"(%1{ "path": "\\\\?\\sim#hc%2", "busNumber": %2,
            "driverKey": "hc%2", "description": "Dummy host controller",
            "rootHub": { "name": "ROOT_%2", "ports": [{}, {}] } })")
                           .arg(controllers.isEmpty() ? "" : ",")
                           .arg(bus);
    }
    Harness window(QString(R"({ "formatVersion": 1, "hostControllers": [%1] })")
                       .arg(controllers)
                       .toStdString());
    const QStringList expected = {
        "Dummy host controller (usbhc2, bus 2)", "  Root hub, 2 ports (usb2, bus 2)",
        "Dummy host controller (usbhc3, bus 3)", "  Root hub, 2 ports (usb3, bus 3)",
        "Dummy host controller (usbhc7, bus 7)", "  Root hub, 2 ports (usb7, bus 7)",
    };
    QCOMPARE(treeLines(*window.view().deviceTree()), expected);
}

void DeviceTreeTest::listPicksInTree() {
    Harness window(identityFixture());
    const DeviceTree& tree = *window.view().deviceTree();
    QCOMPARE(tree.currentItem(), nullptr);
    for (int entry = 1; entry < window.entries().size(); ++entry) {
        window.choose(entry);
        QVERIFY(tree.currentItem() != nullptr);
        QCOMPARE(static_cast<NodeKind>(tree.currentItem()->data(0, DeviceTree::KindRole).toInt()),
                 NodeKind::Device);
        QCOMPARE(tree.currentItem()->data(0, DeviceTree::IndexRole).toInt(), entry - 1);
        QVERIFY(tree.currentItem()->isSelected());
    }
    // The prompt: no line picked.
    window.choose(0);
    QCOMPARE(tree.currentItem(), nullptr);
    QVERIFY(tree.selectedItems().isEmpty());
    QVERIFY(window.paneText().isEmpty());
}

void DeviceTreeTest::treePicksInList() {
    const std::string json = identityFixture();
    Harness window(json);
    window.frame->show();
    QVERIFY(QTest::qWaitForWindowActive(window.frame.get()));
    DeviceTree& tree = *window.view().deviceTree();

    // A click on the second Twin Board (device 2 of the list: entry 3).
    QTreeWidgetItem* twin = tree.itemOf(NodeKind::Device, 2);
    QVERIFY(twin != nullptr);
    QCOMPARE(twin->toolTip(0), QString("Port path 1-2"));
    tree.setFocus();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, onLine(tree, twin));
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 3);
    QCOMPARE(window.view().dumpText(), reportOf(json, 2));
    QCOMPARE(window.frame->statusText(), "Device: " + window.entries().at(3));
    // The focus stays in the tree, so the keyboard can walk on.
    QCOMPARE(QApplication::focusWidget(), &tree);

    // A controller or a root hub has no report: the prompt is chosen.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, onLine(tree, tree.topLevelItem(0)));
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 0);
    QVERIFY(window.view().dumpText().empty());
    QCOMPARE(window.frame->statusText(), QString("Please select the device to dump."));
}

void DeviceTreeTest::hubReportFromTree() {
    const std::string json = identityFixture();
    Harness window(json);
    DeviceTree& tree = *window.view().deviceTree();
    QTreeWidgetItem* hubB = lineStartingWith(tree, "Port 1: Fixture Hub B");
    QVERIFY(hubB != nullptr);
    const auto index = hubB->data(0, DeviceTree::IndexRole).toULongLong();
    tree.setCurrentItem(hubB);

    // The hub's report, as kavrolen-cli report 1-1.1 gives it; the list has
    // no entry for a hub.
    std::u16string expected;
    {
        const std::shared_ptr<PlatformBackend> scope = stackBackend(json);
        UsbTopology topology{scope};
        topology.enumerate();
        DeviceSnapshot snapshot;
        QCOMPARE(topology.buildReport({UsbTopology::ReportTarget::Kind::ExternalHub, index},
                                      expected, snapshot),
                 WnResult(0));
    }
    QVERIFY(QString::fromStdU16String(expected).contains("Fixture Hub B"));
    QCOMPARE(window.view().dumpText(), expected);
    QCOMPARE(window.view().deviceCombo()->currentIndex(), -1);
    QCOMPARE(window.frame->statusText(), QString("Device: Fixture Hub B (VID=0x5A17 PID=0x0101)"));

    // Save writes the hub's report.
    QTemporaryDir directory;
    window.savePath = directory.filePath("hub.txt");
    window.frame->saveDumpToFile();
    QFile saved(window.savePath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("Information for device Fixture Hub B"));

    // Check device checks the hub.
    window.frame->checkAction()->trigger();
    QCOMPARE(window.dialogs, QStringList{"Check device: Fixture Hub B (VID=0x5A17 PID=0x0101)"});
    QVERIFY(window.messages.empty());

    // Choosing in the list again leaves the hub.
    window.choose(1);
    QCOMPARE(static_cast<NodeKind>(tree.currentItem()->data(0, DeviceTree::KindRole).toInt()),
             NodeKind::Device);
    QCOMPARE(window.view().dumpText(), reportOf(json, 0));
}

void DeviceTreeTest::keyboardWalksTheTree() {
    const std::string json = identityFixture();
    Harness window(json);
    window.frame->show();
    QVERIFY(QTest::qWaitForWindowActive(window.frame.get()));
    DeviceTree& tree = *window.view().deviceTree();
    tree.setFocus();
    tree.setCurrentItem(tree.topLevelItem(0));
    // Controller, root hub, hub A, hub B, hub C, Deep Sensor: five steps.
    for (int step = 0; step < 5; ++step) {
        QTest::keyClick(&tree, Qt::Key_Down);
    }
    QVERIFY(tree.currentItem()->text(0).contains("Deep Sensor"));
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 1);
    QCOMPARE(window.view().dumpText(), reportOf(json, 0));
    QTest::keyClick(&tree, Qt::Key_Down);
    QCOMPARE(window.view().deviceCombo()->currentIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), &tree);
}

void DeviceTreeTest::dockIsARememberedViewChoice() {
    isolateSettings();
    {
        Harness window(identityFixture());
        QAction* item = window.frame->deviceTreeAction();
        QCOMPARE(item->text(), QString("Device Tree"));
        QVERIFY(item->isCheckable() && item->isChecked());
        QVERIFY(window.frame->viewMenu()->actions().contains(item));
        window.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.frame.get()));
        QVERIFY(window.frame->deviceTreeDock()->isVisible());
        item->trigger();
        QVERIFY(!window.frame->deviceTreeDock()->isVisible());
    }
    {
        Harness window(identityFixture());
        window.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.frame.get()));
        QVERIFY(!window.frame->deviceTreeAction()->isChecked());
        QVERIFY(!window.frame->deviceTreeDock()->isVisible());
        // Still in step while hidden.
        window.choose(2);
        QCOMPARE(window.view().deviceTree()->currentItem(),
                 window.view().deviceTree()->itemOf(NodeKind::Device, 1));
        window.frame->deviceTreeAction()->trigger();
        QVERIFY(window.frame->deviceTreeDock()->isVisible());
    }
    Harness window(identityFixture());
    QVERIFY(window.frame->deviceTreeAction()->isChecked());
}

QTEST_MAIN(DeviceTreeTest)
#include "device_tree_test.moc"
