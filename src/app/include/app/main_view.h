// SPDX-License-Identifier: Apache-2.0
// The client area of the main window: the device list, the Refresh button,
// the read-only report pane and the find bar under it; and the device tree,
// which the frame docks beside it. The list and the tree show one pick: a
// device chosen in one is chosen in the other, and a hub, which only the tree
// lists, leaves the list without a current entry. The view keeps a copy of
// the report it shows, which the save command writes, and tells whoever
// shows its state (the frame's status bar) through statusChanged; it knows
// nothing of the frame.
#pragma once

#include <QWidget>
#include <cstddef>
#include <string>

#include "app/field_links.h"
#include "app/report_pane.h"
#include "app/ui_hooks.h"
#include "descriptors/descriptor_model.h"
#include "report/device_snapshot.h"
#include "usb/usb_nodes.h"
#include "usb/usb_topology.h"

class QComboBox;
class QPushButton;
class Kavrolen_AppController;

namespace kavrolen::app {

class DeviceTree;
class FindBar;

class MainView : public QWidget {
    Q_OBJECT
public:
    MainView(Kavrolen_AppController& controller, const UiHooks& hooks, QWidget* parent = nullptr);

    // Fills the device list from the topology as start-up left it; with no
    // device it first tells the user so in a message box.
    void initialise();

    // The user chose entry `index` of the device list: entry 0 is the prompt,
    // entry k shows the report of device k - 1.
    void chooseEntry(int index);
    // The user picked a line of the device tree: a device or a hub shows
    // its report (the focus stays in the tree), a controller or root hub
    // nothing, as the prompt does.
    void chooseTreeNode(NodeKind kind, std::size_t index);
    // Enumerates again and refills the device list and the tree; the pane
    // is emptied and the prompt chosen.
    void refresh();
    // Enumerates again after devices came or went: the device or hub picked
    // stays picked when it is still on its port (its report built anew, the
    // pane left alone when the report has not changed), and the status text
    // says what came and went. Returns that text (empty when the hubs and
    // devices on ports are the same as before).
    QString refreshAfterChange();
    // Builds the report of the device or hub picked again, as picking it
    // does (after the report's mode changed); the pane is left as it was when
    // the report is the same. Nothing happens while nothing is picked.
    void rebuildReport();

    QComboBox* deviceCombo() const { return deviceCombo_; }
    QPushButton* refreshButton() const { return refreshButton_; }
    ReportPane* dumpEdit() const { return dumpEdit_; }
    FindBar* findBar() const { return findBar_; }
    // The tree of the shown topology; the frame puts it into its dock (the
    // view owns it until then).
    DeviceTree* deviceTree() const { return deviceTree_; }
    // The shown report; empty while none is shown.
    const std::u16string& dumpText() const { return dumpText_; }
    // The links between the shown report's rows and its dump bytes (none
    // while no report is shown).
    const FieldLinks& fieldLinks() const { return links_; }
    // The field under the pane's cursor, or null.
    const FieldLink* linkedField() const { return linked_; }

public slots:
    // Shows the report of a device or hub and puts the cursor on the row of
    // the field at `offset` of buffer `bufferIndex` of that kind (as the
    // model counts them); only the report when the report shows no such field.
    void showField(UsbTopology::ReportTarget target, descriptors::BufferKind kind,
                   std::size_t bufferIndex, std::size_t offset);

public:
    // What the report shown is of: a device, an external hub, or nothing
    // (kind None).
    struct Pick {
        NodeKind kind = NodeKind::None;
        std::size_t index = 0;
    };
    Pick pick() const { return pick_; }

signals:
    // The state the status bar shows: the prompt, the chosen device, or that
    // there is none.
    void statusChanged(const QString& text);

private:
    // Fills the list with the prompt and the labels, or the single
    // no-device entry; true when there are devices.
    bool fillDeviceList();
    // Fills the list and the tree from the topology as it is now.
    void fillLists();
    // Shows the report of the node picked, or nothing for no pick; true when
    // the report differs from the one shown before.
    bool showReport(Pick pick);
    // The status text of a pick: "Device: " and its label, or the prompt.
    QString pickStatus() const;
    void showDumpText();
    // Makes the links of the report shown from the snapshot it was made of.
    void linkReport(const DeviceSnapshot& snapshot);
    // Highlights the field under the cursor: its row and its dump bytes.
    void followCursor();
    void setStatus(const QString& text);
    int dluX(int units) const;
    int dluY(int units) const;

    Kavrolen_AppController& controller_;
    const UiHooks& hooks_;
    QComboBox* deviceCombo_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    ReportPane* dumpEdit_ = nullptr;
    FindBar* findBar_ = nullptr;
    DeviceTree* deviceTree_ = nullptr;
    std::u16string dumpText_;
    descriptors::DeviceModel model_;
    FieldLinks links_;
    const FieldLink* linked_ = nullptr;
    Pick pick_;
    bool hasDevices_ = false;
};

// Shows the wait cursor while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace kavrolen::app
