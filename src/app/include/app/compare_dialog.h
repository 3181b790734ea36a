// SPDX-License-Identifier: Apache-2.0
// The window's Compare devices command: two devices or hubs of the shown
// stack, or of capture files the user opens, compared field by field as
// `kavrolen-cli diff` compares them, one line per difference. A double-click
// on a line shows that field in the report of a device of the shown stack.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

#include "app/ui_hooks.h"
#include "descriptors/descriptor_diff.h"
#include "report/device_snapshot.h"
#include "usb/usb_topology.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class Kavrolen_AppController;

namespace kavrolen::app {

class CompareDialog : public QDialog {
    Q_OBJECT
public:
    CompareDialog(Kavrolen_AppController& controller, const UiHooks& hooks,
                  QWidget* parent = nullptr);

    QComboBox* first() const { return first_; }
    QComboBox* second() const { return second_; }
    QPushButton* compareButton() const { return compareButton_; }
    QPushButton* openCaptureButton() const { return openCapture_; }
    QListWidget* list() const { return list_; }
    QLabel* summary() const { return summary_; }
    const std::vector<descriptors::Difference>& differences() const { return differences_; }

    // Adds the devices and hubs of a capture file to both lists; a message
    // and false when it cannot be read.
    bool addCapture(const QString& path);
    // Compares the two entries chosen and lists the differences.
    void compare();
    // Shows the field of line `row` in the report (see fieldChosen).
    void chooseLine(int row);

signals:
    // A line names a field of a device or hub of the shown stack: its buffer
    // and the offset there.
    void fieldChosen(UsbTopology::ReportTarget target, descriptors::BufferKind kind,
                     std::size_t bufferIndex, std::size_t offset);

private:
    struct Entry {
        QString label;
        // A node of the shown stack, or a snapshot read from a capture.
        std::optional<UsbTopology::ReportTarget> target;
        DeviceSnapshot snapshot;
    };
    void addEntry(Entry entry);
    // The snapshot of entry `index`; false with a message when it cannot be had.
    bool snapshotOf(std::size_t index, DeviceSnapshot& snapshot);

    Kavrolen_AppController& controller_;
    const UiHooks& hooks_;
    std::vector<Entry> entries_;
    QComboBox* first_ = nullptr;
    QComboBox* second_ = nullptr;
    QPushButton* openCapture_ = nullptr;
    QPushButton* compareButton_ = nullptr;
    QLabel* summary_ = nullptr;
    QListWidget* list_ = nullptr;
    // What the listed lines are of: the two sets compared and their entries.
    descriptors::DescriptorSet sets_[2];
    std::size_t compared_[2] = {0, 0};
    std::vector<descriptors::Difference> differences_;
};

// Runs the dialog through the hooks; a field chosen in it is shown in `view`'s report.
class MainView;
void runCompareCommand(QWidget* owner, Kavrolen_AppController& controller, MainView& view,
                       const UiHooks& hooks);

}  // namespace kavrolen::app
