// SPDX-License-Identifier: Apache-2.0
#include "app/main_view.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/app_controller.h"
#include "app/app_texts.h"
#include "app/device_tree.h"
#include "app/find_bar.h"
#include "report/device_report.h"
#include "report/device_snapshot.h"
#include "usb/seam/wn_error.h"

namespace kavrolen::app {
namespace {

QString fromReport(const std::u16string& text) {
    QString shown = QString::fromStdU16String(text);
    // The pane breaks lines on LF; a CR of the report's CR LF has no place in
    // it (copies put it back).
    shown.remove(QLatin1Char('\r'));
    return shown;
}

}  // namespace

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

MainView::MainView(Kavrolen_AppController& controller, const UiHooks& hooks, QWidget* parent)
    : QWidget(parent), controller_(controller), hooks_(hooks) {
    deviceCombo_ = new QComboBox(this);
    deviceCombo_->setEditable(false);
    deviceCombo_->setInsertPolicy(QComboBox::NoInsert);  // entries stay in the order added
    refreshButton_ = new QPushButton(uiText(texts::kRefresh), this);
    // Enter presses Refresh while it has the focus, and only then.
    refreshButton_->setAutoDefault(true);
    dumpEdit_ = new ReportPane(this);
    findBar_ = new FindBar(dumpEdit_, this);
    deviceTree_ = new DeviceTree(this);
    deviceTree_->hide();  // until the frame docks it

    // Positions and sizes in dialog units of the view's font: the device list
    // and the pane widen with the view, the pane grows taller, and Refresh
    // keeps its distance from the right edge. Below these sizes the controls
    // keep them and are clipped.
    deviceCombo_->setMinimumWidth(dluX(134));
    refreshButton_->setFixedSize(dluX(50), dluY(14));
    dumpEdit_->setMinimumSize(dluX(197), dluY(132));
    auto* row = new QHBoxLayout;
    row->setSpacing(dluX(13));
    row->addWidget(deviceCombo_, 1);
    row->addWidget(refreshButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(dluX(7), dluY(18), dluX(7), dluY(7));
    layout->setSpacing(dluY(9));
    layout->addLayout(row);
    layout->addWidget(dumpEdit_, 1);
    layout->addWidget(findBar_);

    setTabOrder(deviceCombo_, refreshButton_);
    setTabOrder(refreshButton_, dumpEdit_);

    connect(deviceCombo_, &QComboBox::activated, this, &MainView::chooseEntry);
    connect(refreshButton_, &QPushButton::clicked, this, &MainView::refresh);
    connect(deviceTree_, &DeviceTree::nodePicked, this, &MainView::chooseTreeNode);
    connect(dumpEdit_, &QPlainTextEdit::cursorPositionChanged, this, &MainView::followCursor);
}

int MainView::dluX(int units) const {
    return units * QFontMetrics(font()).averageCharWidth() / 4;
}

int MainView::dluY(int units) const {
    return units * QFontMetrics(font()).height() / 8;
}

void MainView::setStatus(const QString& text) {
    emit statusChanged(text);
}

void MainView::showDumpText() {
    // The links of the text before are gone with it.
    if (linked_ != nullptr) {
        linked_ = nullptr;
        dumpEdit_->setFieldMarks({});
    }
    dumpEdit_->setPlainText(fromReport(dumpText_));
}

void MainView::linkReport(const DeviceSnapshot& snapshot) {
    linked_ = nullptr;
    links_ = FieldLinks();
    std::u16string text;
    model_ = deviceModel(snapshot, controller_.topology().extendedReport(), &text);
    // The model's positions hold only for the text it was made with.
    if (text == dumpText_) {
        links_ = FieldLinks(model_, dumpText_);
    }
}

void MainView::showField(UsbTopology::ReportTarget target, descriptors::BufferKind kind,
                         std::size_t bufferIndex, std::size_t offset) {
    const NodeKind node = target.kind == UsbTopology::ReportTarget::Kind::Device
                              ? NodeKind::Device
                              : NodeKind::ExternalHub;
    if (pick_.kind != node || pick_.index != target.index) {
        chooseTreeNode(node, target.index);
        deviceTree_->showPick(node, target.index);
    }
    const FieldLink* found = nullptr;
    for (const FieldLink& link : links_.links()) {
        const descriptors::Field& f = *link.field;
        if (link.buffer->kind != kind || link.buffer->index != bufferIndex) {
            continue;
        }
        if (f.offset == offset) {
            found = &link;
            break;
        }
        if (found == nullptr && offset > f.offset && offset < f.offset + f.length) {
            found = &link;
        }
    }
    if (found != nullptr) {
        QTextCursor cursor = dumpEdit_->textCursor();
        cursor.setPosition(static_cast<int>(found->row.begin));
        dumpEdit_->setTextCursor(cursor);
        dumpEdit_->centerCursor();
    }
}

void MainView::followCursor() {
    const FieldLink* link = links_.at(static_cast<std::size_t>(dumpEdit_->textCursor().position()));
    if (link == linked_) {
        return;
    }
    const bool wasLinked = linked_ != nullptr;
    linked_ = link;
    QList<QTextEdit::ExtraSelection> marks;
    if (link != nullptr) {
        const QColor rowColour = palette().color(QPalette::Highlight).lighter(185);
        const QColor byteColour = palette().color(QPalette::Highlight).lighter(150);
        const auto span = [&](const TextSpan& at, const QColor& colour) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(dumpEdit_->document());
            mark.cursor.setPosition(static_cast<int>(at.begin));
            mark.cursor.setPosition(static_cast<int>(at.end), QTextCursor::KeepAnchor);
            mark.format.setBackground(colour);
            marks << mark;
        };
        span(link->row, rowColour);
        for (const TextSpan& byte : link->bytes) {
            span(byte, byteColour);
        }
        const descriptors::Field& f = *link->field;
        setStatus(uiText(texts::kFieldStatus, static_cast<int>(f.length))
                      .arg(QString::fromStdU16String(f.name))
                      .arg(f.offset)
                      .arg(QString::fromUtf8(
                          descriptors::bufferKindName(link->buffer->kind).data(),
                          static_cast<qsizetype>(
                              descriptors::bufferKindName(link->buffer->kind).size()))));
    } else if (wasLinked) {
        setStatus(pickStatus());
    }
    dumpEdit_->setFieldMarks(marks);
}

bool MainView::fillDeviceList() {
    std::vector<std::u16string> labels;
    if (controller_.topology().listDeviceLabels(labels) == wn_error::kNoData) {
        hasDevices_ = false;
        setStatus(uiText(texts::kNoDevices));
        return false;
    }
    hasDevices_ = true;
    deviceCombo_->addItem(uiText(texts::kSelectPrompt));
    for (const std::u16string& label : labels) {
        deviceCombo_->addItem(QString::fromStdU16String(label));
    }
    setStatus(uiText(texts::kSelectPrompt));
    return true;
}

void MainView::fillLists() {
    deviceCombo_->clear();
    if (!fillDeviceList()) {
        deviceCombo_->addItem(uiText(texts::kNoDevices));
    }
    deviceTree_->fill(controller_.topology());
}

void MainView::initialise() {
    const StackOrigin& origin = controller_.origin();
    if (!origin.loadError.empty()) {
        // The real reason, rather than the prompt to connect a device.
        if (hooks_.message) {
            hooks_.message(this, QMessageBox::Warning,
                           uiText(texts::kStackUnreadable)
                               .arg(QString::fromStdString(origin.namedBy),
                                    QString::fromStdString(origin.fixturePath),
                                    QString::fromStdString(origin.loadError)));
        }
        fillLists();
    } else if (!fillDeviceList()) {
        if (hooks_.message) {
            hooks_.message(this, QMessageBox::Information, uiText(texts::kNoDevicesAtStart));
        }
        deviceCombo_->addItem(uiText(texts::kNoDevices));
        deviceTree_->fill(controller_.topology());
    } else {
        deviceTree_->fill(controller_.topology());
    }
    // Selecting by program is no choice of the user: the pane stays empty.
    deviceCombo_->setCurrentIndex(0);
}

bool MainView::showReport(Pick pick) {
    pick_ = pick;
    std::u16string report;
    DeviceSnapshot snapshot;
    if (pick.kind == NodeKind::Device || pick.kind == NodeKind::ExternalHub) {
        WaitCursor wait;
        // The result is not looked at: a node that cannot be read gives an
        // empty report.
        UsbTopology::ReportTarget target;
        target.kind = pick.kind == NodeKind::Device ? UsbTopology::ReportTarget::Kind::Device
                                                    : UsbTopology::ReportTarget::Kind::ExternalHub;
        target.index = pick.index;
        controller_.topology().buildReport(target, report, snapshot);
    }
    if (report == dumpText_) {
        return false;
    }
    dumpText_ = std::move(report);
    showDumpText();
    linkReport(snapshot);
    return true;
}

QString MainView::pickStatus() const {
    if (pick_.kind == NodeKind::Device) {
        std::u16string label;
        if (controller_.topology().deviceLabelAt(pick_.index, label) != wn_error::kSuccess) {
            label.clear();
        }
        return uiText(texts::kDeviceStatus).arg(QString::fromStdU16String(label));
    }
    if (pick_.kind == NodeKind::ExternalHub) {
        const ShownNode* hub = deviceTree_->shownNode(NodeKind::ExternalHub, pick_.index);
        return uiText(texts::kDeviceStatus).arg(hub != nullptr ? hub->label : QString());
    }
    return uiText(hasDevices_ ? texts::kSelectPrompt : texts::kNoDevices);
}

void MainView::chooseEntry(int index) {
    if (index <= 0) {
        pick_ = {};
        dumpText_.clear();
        setStatus(uiText(texts::kSelectPrompt));
        showDumpText();
        deviceTree_->showPick(NodeKind::None, 0);
        return;
    }
    const auto device = static_cast<std::size_t>(index - 1);
    pick_ = {NodeKind::Device, device};
    {
        WaitCursor wait;
        // The result is not looked at: a device that cannot be read gives an
        // empty report. Every choice builds the report and shows it anew.
        std::u16string report;
        DeviceSnapshot snapshot;
        controller_.topology().buildReport({UsbTopology::ReportTarget::Kind::Device, device},
                                           report, snapshot);
        dumpText_ = std::move(report);
        showDumpText();
        linkReport(snapshot);
    }
    deviceTree_->showPick(NodeKind::Device, device);
    setStatus(pickStatus());
    dumpEdit_->setFocus();
}

void MainView::chooseTreeNode(NodeKind kind, std::size_t index) {
    if (kind == NodeKind::Device) {
        deviceCombo_->setCurrentIndex(static_cast<int>(index) + 1);
        showReport({kind, index});
    } else if (kind == NodeKind::ExternalHub) {
        // Hubs are not in the list: it shows no entry while a hub is picked.
        deviceCombo_->setCurrentIndex(-1);
        showReport({kind, index});
    } else {
        deviceCombo_->setCurrentIndex(0);
        showReport({});
    }
    setStatus(pickStatus());
}

void MainView::refresh() {
    WaitCursor wait;
    deviceCombo_->clear();
    controller_.enumerate();
    fillLists();
    pick_ = {};
    dumpText_.clear();
    showDumpText();
    deviceCombo_->setCurrentIndex(0);
}

void MainView::rebuildReport() {
    if (pick_.kind == NodeKind::None) {
        return;
    }
    showReport(pick_);
}

namespace {

// A hub or device on a port, as far as the user can tell one from another.
bool sameNode(const ShownNode& a, const ShownNode& b) {
    return a.kind == b.kind && a.portPath == b.portPath && a.idVendor == b.idVendor &&
           a.idProduct == b.idProduct;
}

QString changeList(const std::vector<ShownNode>& nodes) {
    QStringList parts;
    for (const ShownNode& node : nodes) {
        parts
            << uiText(texts::kChangeOnPort).arg(node.label, QString::fromStdString(node.portPath));
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

QString MainView::refreshAfterChange() {
    const std::vector<ShownNode> before = deviceTree_->shownNodes();
    std::optional<ShownNode> picked;
    if (const ShownNode* node = deviceTree_->shownNode(pick_.kind, pick_.index)) {
        picked = *node;
    }

    WaitCursor wait;
    controller_.enumerate();
    fillLists();
    const std::vector<ShownNode>& after = deviceTree_->shownNodes();

    std::vector<ShownNode> came;
    std::vector<ShownNode> went;
    for (const ShownNode& node : after) {
        if (std::none_of(before.begin(), before.end(),
                         [&](const ShownNode& old) { return sameNode(old, node); })) {
            came.push_back(node);
        }
    }
    for (const ShownNode& node : before) {
        if (std::none_of(after.begin(), after.end(),
                         [&](const ShownNode& now) { return sameNode(now, node); })) {
            went.push_back(node);
        }
    }

    // The pick, found again by its port (and IDs: another device on the same
    // port is another device).
    Pick again;
    if (picked) {
        for (const ShownNode& node : after) {
            if (sameNode(node, *picked)) {
                again = {node.kind, node.index};
            }
        }
    }
    if (again.kind == NodeKind::Device) {
        deviceCombo_->setCurrentIndex(static_cast<int>(again.index) + 1);
    } else {
        deviceCombo_->setCurrentIndex(again.kind == NodeKind::ExternalHub ? -1 : 0);
    }
    showReport(again);
    deviceTree_->showPick(again.kind, again.index);

    QStringList change;
    if (!came.empty()) {
        change << uiText(texts::kDevicesCame).arg(changeList(came));
    }
    if (!went.empty()) {
        change << uiText(texts::kDevicesWent).arg(changeList(went));
    }
    const QString text = change.join(QStringLiteral("; "));
    setStatus(text.isEmpty() ? pickStatus() : text);
    return text;
}

}  // namespace kavrolen::app
