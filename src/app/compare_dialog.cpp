// SPDX-License-Identifier: Apache-2.0
#include "app/compare_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "app/app_texts.h"
#include "app/main_view.h"
#include "report/device_report.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/seam/wn_error.h"

namespace kavrolen::app {
namespace {

// The narrowest the lists get, in average characters.
constexpr int kMinimumListChars = 60;

using Target = UsbTopology::ReportTarget;

// Every device and external hub of a topology, with its label.
std::vector<std::pair<Target, std::u16string>> nodesOf(UsbTopology& topology) {
    std::vector<std::pair<Target, std::u16string>> nodes;
    for (const Target& target : topology.reportTargets()) {
        // A fresh label for each node, so a lookup that fills in nothing cannot leave a node with
        // the name of the one before.
        std::u16string label;
        if (target.kind == Target::Kind::Device) {
            (void)topology.deviceLabelAt(target.index, label);
        } else {
            (void)topology.hubLabel(target.index, label);
        }
        nodes.push_back({target, label});
    }
    return nodes;
}

}  // namespace

// Builds the widgets, then lists the nodes of the shown stack in both boxes. These entries hold
// only a target; their data is read when a comparison runs. Captures are added behind them later.
CompareDialog::CompareDialog(Kavrolen_AppController& controller, const UiHooks& hooks,
                             QWidget* parent)
    : QDialog(parent), controller_(controller), hooks_(hooks) {
    setWindowTitle(uiText(texts::kCompareCaption));
    first_ = new QComboBox(this);
    second_ = new QComboBox(this);
    openCapture_ = new QPushButton(uiText(texts::kCompareOpenCapture), this);
    compareButton_ = new QPushButton(uiText(texts::kCompareButton), this);
    // Enter in the dialog starts the comparison.
    compareButton_->setDefault(true);
    summary_ = new QLabel(this);
    list_ = new QListWidget(this);
    list_->setMinimumWidth(kMinimumListChars * fontMetrics().averageCharWidth());
    list_->setUniformItemSizes(true);
    auto* hint = new QLabel(uiText(texts::kCompareHint), this);
    hint->setWordWrap(true);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);

    auto* choices = new QFormLayout;
    choices->addRow(uiText(texts::kCompareFirst), first_);
    choices->addRow(uiText(texts::kCompareSecond), second_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(openCapture_);
    buttons->addStretch(1);
    buttons->addWidget(compareButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addLayout(buttons);
    layout->addWidget(summary_);
    layout->addWidget(list_, 1);
    layout->addWidget(hint);
    layout->addWidget(close);

    for (const auto& [target, label] : nodesOf(controller_.topology())) {
        addEntry({QString::fromStdU16String(label), target, {}});
    }
    // Starting the second box on the second node keeps the first comparison from being a node with
    // itself. With a single entry both boxes stay on it.
    if (second_->count() > 1) {
        second_->setCurrentIndex(1);
    }
    connect(openCapture_, &QPushButton::clicked, this, [this] {
        // No hook and a cancelled file choice both give an empty path, and nothing is added.
        const QString path = hooks_.openFileName ? hooks_.openFileName(this) : QString();
        if (!path.isEmpty()) {
            addCapture(path);
        }
    });
    connect(compareButton_, &QPushButton::clicked, this, &CompareDialog::compare);
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { chooseLine(list_->row(item)); });
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The one place where entries are added, so that a position in either box is also an index into
// entries_. The labels are handed to the boxes before the entry is moved away.
void CompareDialog::addEntry(Entry entry) {
    first_->addItem(entry.label);
    second_->addItem(entry.label);
    entries_.push_back(std::move(entry));
}

// Returns false only if the capture cannot be opened. A capture without nodes, or with nodes that
// cannot be read, still returns true and may add nothing.
bool CompareDialog::addCapture(const QString& path) {
    const UsbStackChoice chosen = chooseUsbStack(UsbStackKind::Fixture, path.toStdString());
    if (!chosen.backend) {
        if (hooks_.message) {
            hooks_.message(this, QMessageBox::Warning,
                           uiText(texts::kCompareCaptureUnreadable)
                               .arg(path, QString::fromStdString(chosen.error)));
        }
        return false;
    }
    // The capture's own stack, in a topology of its own: the window's
    // topology keeps asking the shown stack.
    UsbTopology topology(chosen.backend);
    // The node list below is taken from the enumerated topology, so this has to come first.
    topology.enumerate();
    const QString file = QFileInfo(path).fileName();
    const auto nodes = nodesOf(topology);
    if (nodes.empty() && hooks_.message) {
        hooks_.message(this, QMessageBox::Information,
                       uiText(texts::kCompareCaptureEmpty).arg(path));
    }
    for (const auto& [target, label] : nodes) {
        // No target marks an entry from a capture. Its snapshot is collected now, because the
        // capture's topology ends with this function and could not be asked later.
        Entry entry{uiText(texts::kCompareCaptureEntry).arg(file, QString::fromStdU16String(label)),
                    std::nullopt,
                    {}};
        // A node that cannot be read is left out of the boxes without a message.
        if (topology.collectSnapshot(target, entry.snapshot) == wn_error::kSuccess) {
            addEntry(std::move(entry));
        }
    }
    return true;
}

// A capture's entry gives its stored copy, while a node of the shown stack is read again at each
// call, so repeating a comparison sees the device's present state. The index must be one of
// entries_.
bool CompareDialog::snapshotOf(std::size_t index, DeviceSnapshot& snapshot) {
    const Entry& entry = entries_[index];
    if (!entry.target) {
        snapshot = entry.snapshot;
        return true;
    }
    const WnResult result = controller_.topology().collectSnapshot(*entry.target, snapshot);
    if (result != wn_error::kSuccess && hooks_.message) {
        hooks_.message(this, QMessageBox::Warning, texts::collectFailedText(entry.label, result));
    }
    return result == wn_error::kSuccess;
}

// The old result is dropped before anything that can return early. A failed comparison thus leaves
// an empty list, not lines that belong to an earlier pair. differences_ is also emptied before
// sets_ is overwritten.
void CompareDialog::compare() {
    list_->clear();
    differences_.clear();
    summary_->clear();
    const int a = first_->currentIndex();
    const int b = second_->currentIndex();
    // An empty box has the current index -1.
    if (a < 0 || b < 0) {
        return;
    }
    DeviceSnapshot snapshots[2];
    // If the first side fails the second is not read, so the user gets one message and not two.
    if (!snapshotOf(static_cast<std::size_t>(a), snapshots[0]) ||
        !snapshotOf(static_cast<std::size_t>(b), snapshots[1])) {
        return;
    }
    // Remembered because the boxes can be changed while the list still shows this pair;
    // chooseLine() needs the entries that were compared.
    compared_[0] = static_cast<std::size_t>(a);
    compared_[1] = static_cast<std::size_t>(b);
    // The differences carry buffer pointers that chooseLine() follows after this call. The sets
    // are members and last that long, unlike the local snapshots.
    sets_[0] = descriptorSet(snapshots[0]);
    sets_[1] = descriptorSet(snapshots[1]);
    differences_ = descriptors::compareSets(sets_[0], sets_[1]);
    // One line per difference in the same order, so a list row is an index into differences_.
    for (const descriptors::Difference& d : differences_) {
        list_->addItem(QString::fromStdU16String(descriptors::differenceLine(d)));
    }
    summary_->setText(differences_.empty()
                          ? uiText(texts::kCompareSame)
                          : uiText(texts::kCompareCount, static_cast<int>(differences_.size())));
}

// Rows outside differences_ are ignored, which covers a list that has been cleared.
void CompareDialog::chooseLine(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= differences_.size()) {
        return;
    }
    const descriptors::Difference& d = differences_[static_cast<std::size_t>(row)];
    // The first side where it is a node of the shown stack, else the second.
    const std::optional<descriptors::DifferenceSide>* sides[2] = {&d.first, &d.second};
    // k numbers the side in the difference and in compared_ alike. With a capture first and a
    // device of the window second, k = 0 has no target and is passed over, and k = 1 is shown.
    for (int k = 0; k < 2; ++k) {
        const std::optional<descriptors::DifferenceSide>& side = *sides[k];
        const Entry& entry = entries_[compared_[k]];
        // A buffer of no bytes (a request that failed) has no field to show.
        if (side && side->buffer != nullptr && !side->buffer->bytes.empty() && entry.target) {
            // The return keeps a line to one signal, even if both sides are nodes of the window.
            emit fieldChosen(*entry.target, side->buffer->kind, side->buffer->index, side->offset);
            return;
        }
    }
}

void runCompareCommand(QWidget* owner, Kavrolen_AppController& controller, MainView& view,
                       const UiHooks& hooks) {
    CompareDialog dialog(controller, hooks, owner);
    // Connected before the dialog runs, so that the window can show a field while the dialog is
    // still open.
    QObject::connect(&dialog, &CompareDialog::fieldChosen, &view, &MainView::showField);
    if (hooks.runDialog) {
        hooks.runDialog(dialog);
    }
}

}  // namespace kavrolen::app
