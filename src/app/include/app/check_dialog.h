// SPDX-License-Identifier: Apache-2.0
// The window's Check device command: the descriptor checker's findings for
// the picked device, in a dialog with one row per finding (severity icon,
// rule, buffer, offset, message, reference); a double-click copies the row's
// line to the clipboard.
#pragma once

#include <QDialog>
#include <vector>

#include "app/ui_hooks.h"
#include "checker/finding.h"
#include "usb/usb_topology.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class Kavrolen_AppController;

namespace kavrolen::app {

class CheckDialog : public QDialog {
    Q_OBJECT
public:
    enum Column {
        SeverityColumn,
        RuleColumn,
        BufferColumn,
        OffsetColumn,
        MessageColumn,
        ReferenceColumn
    };

    CheckDialog(const QString& deviceLabel, std::vector<check::Finding> findings,
                QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }
    QLabel* summary() const { return summary_; }
    // The line a row copies: the finding as kavrolen-cli check prints it,
    // after the name of its buffer.
    QString lineOf(int row) const;
    void copyRow(int row);

private:
    std::vector<check::Finding> findings_;
    QLabel* summary_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

// Checks device entry `entry` of the device list (0 is the prompt) and shows
// the dialog through the hooks; a message when no device is picked or its
// descriptors cannot be collected.
void runCheckCommand(QWidget* owner, Kavrolen_AppController& controller, int entry,
                     const UiHooks& hooks);
// The same for a device or an external hub (picked in the device tree).
void runCheckCommand(QWidget* owner, Kavrolen_AppController& controller,
                     UsbTopology::ReportTarget target, const QString& label, const UiHooks& hooks);

}  // namespace kavrolen::app
