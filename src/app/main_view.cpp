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
#include <vector>

#include "app/app_controller.h"
#include "app/app_texts.h"
#include "usb/seam/wn_error.h"

namespace kavrolen::app {
namespace {

// The value column of the report ("0x%08X" at its widest) is followed by a
// tab; stops every 12 characters put all field names in one column.
constexpr int kTabStopCharacters = 12;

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

ReportPane::ReportPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(fixed);
    setTabStopDistance(kTabStopCharacters *
                       QFontMetricsF(fixed).horizontalAdvance(QLatin1Char('0')));
}

QString ReportPane::selectedReportText() const {
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

QMimeData* ReportPane::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(selectedReportText());
    return data;
}

bool ReportPane::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            // Not taken here: the window's shortcut carries out the command.
            event->ignore();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

MainView::MainView(Kavrolen_AppController& controller, const UiHooks& hooks, QWidget* parent)
    : QWidget(parent), controller_(controller), hooks_(hooks) {
    deviceCombo_ = new QComboBox(this);
    deviceCombo_->setEditable(false);
    deviceCombo_->setInsertPolicy(QComboBox::NoInsert);  // entries stay in the order added
    refreshButton_ = new QPushButton(QString::fromUtf8(texts::kRefresh), this);
    // Enter presses Refresh while it has the focus, and only then.
    refreshButton_->setAutoDefault(true);
    dumpEdit_ = new ReportPane(this);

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

    setTabOrder(deviceCombo_, refreshButton_);
    setTabOrder(refreshButton_, dumpEdit_);

    connect(deviceCombo_, &QComboBox::activated, this, &MainView::chooseEntry);
    connect(refreshButton_, &QPushButton::clicked, this, &MainView::refresh);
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
    dumpEdit_->setPlainText(fromReport(dumpText_));
}

bool MainView::fillDeviceList() {
    std::vector<std::u16string> labels;
    if (controller_.topology().listDeviceLabels(labels) == wn_error::kNoData) {
        setStatus(QString::fromUtf8(texts::kNoDevices));
        return false;
    }
    deviceCombo_->addItem(QString::fromUtf8(texts::kSelectPrompt));
    for (const std::u16string& label : labels) {
        deviceCombo_->addItem(QString::fromStdU16String(label));
    }
    setStatus(QString::fromUtf8(texts::kSelectPrompt));
    return true;
}

void MainView::initialise() {
    if (!fillDeviceList()) {
        if (hooks_.message) {
            hooks_.message(this, QMessageBox::Information,
                           QString::fromUtf8(texts::kNoDevicesAtStart));
        }
        deviceCombo_->addItem(QString::fromUtf8(texts::kNoDevices));
    }
    // Selecting by program is no choice of the user: the pane stays empty.
    deviceCombo_->setCurrentIndex(0);
}

void MainView::chooseEntry(int index) {
    if (index <= 0) {
        dumpText_.clear();
        setStatus(QString::fromUtf8(texts::kSelectPrompt));
        showDumpText();
        return;
    }
    const auto device = static_cast<std::size_t>(index - 1);
    {
        WaitCursor wait;
        // The result is not looked at: a device that cannot be read gives an
        // empty report.
        std::u16string report;
        controller_.topology().buildDeviceReport(device, report);
        dumpText_ = std::move(report);
        showDumpText();
    }
    std::u16string label;
    if (controller_.topology().deviceLabelAt(device, label) != wn_error::kSuccess) {
        label.clear();
    }
    setStatus(QString::fromUtf8(texts::kDeviceStatus).arg(QString::fromStdU16String(label)));
    dumpEdit_->setFocus();
}

void MainView::refresh() {
    WaitCursor wait;
    deviceCombo_->clear();
    controller_.enumerate();
    if (!fillDeviceList()) {
        deviceCombo_->addItem(QString::fromUtf8(texts::kNoDevices));
    }
    dumpText_.clear();
    showDumpText();
    deviceCombo_->setCurrentIndex(0);
}

}  // namespace kavrolen::app
