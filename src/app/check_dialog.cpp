// SPDX-License-Identifier: Apache-2.0
#include "app/check_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/app_controller.h"
#include "app/app_texts.h"
#include "checker/descriptor_check.h"
#include "report/device_report.h"
#include "usb/usb_nodes.h"

namespace kavrolen::app {
namespace {

// The narrowest the message column gets, in average characters.
constexpr int kMinimumMessageChars = 32;

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QString offsetsOf(const check::Finding& f) {
    if (!f.descriptorOffset) {
        return QStringLiteral("-");
    }
    QString where =
        QStringLiteral("0x%1").arg(*f.descriptorOffset, 4, 16, QLatin1Char('0')).toUpper();
    if (f.fieldOffset) {
        where += QStringLiteral("/0x%1").arg(*f.fieldOffset, 4, 16, QLatin1Char('0')).toUpper();
    }
    return where.replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

QIcon severityIcon(check::Severity severity) {
    QStyle* style = QApplication::style();
    switch (severity) {
        case check::Severity::Error:
            return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case check::Severity::Warning:
            return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case check::Severity::Note:
            return style->standardIcon(QStyle::SP_MessageBoxInformation);
    }
    return {};
}

// A tree view sizes a row without the width of its columns, so a wrapped text
// would keep the height of one line: the message's height is taken at the
// width of its column.
class WrappingDelegate : public QStyledItemDelegate {
public:
    WrappingDelegate(QTreeView* view, int column)
        : QStyledItemDelegate(view), view_(view), column_(column) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() != column_) {
            return QStyledItemDelegate::sizeHint(option, index);
        }
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        item.features |= QStyleOptionViewItem::WrapText;
        item.rect = QRect(0, 0, view_->header()->sectionSize(column_), item.fontMetrics.height());
        const QWidget* widget = option.widget != nullptr ? option.widget : view_;
        return widget->style()->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), widget);
    }

private:
    QTreeView* view_;
    int column_;
};

QString summaryOf(const std::vector<check::Finding>& findings) {
    const auto errors = check::countSeverity(findings, check::Severity::Error);
    const auto warnings = check::countSeverity(findings, check::Severity::Warning);
    const auto notes = check::countSeverity(findings, check::Severity::Note);
    if (errors + warnings + notes == 0) {
        return uiText(texts::kCheckNoFindings);
    }
    return uiText(texts::kCheckCounts).arg(errors).arg(warnings).arg(notes);
}

}  // namespace

CheckDialog::CheckDialog(const QString& deviceLabel, std::vector<check::Finding> findings,
                         QWidget* parent)
    : QDialog(parent), findings_(std::move(findings)) {
    setWindowTitle(uiText(texts::kCheckCaption).arg(deviceLabel));
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(summaryOf(findings_), this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels({uiText(texts::kCheckSeverityColumn), uiText(texts::kCheckRuleColumn),
                            uiText(texts::kCheckBufferColumn), uiText(texts::kCheckOffsetColumn),
                            uiText(texts::kCheckMessageColumn),
                            uiText(texts::kCheckReferenceColumn)});
    for (const check::Finding& f : findings_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setIcon(SeverityColumn, severityIcon(f.severity));
        item->setText(SeverityColumn, text(std::string(check::severityName(f.severity))));
        item->setText(RuleColumn, text(std::string(check::ruleInfo(f.rule).id)));
        item->setText(BufferColumn, text(check::bufferName(f.buffer)));
        item->setText(OffsetColumn, offsetsOf(f));
        item->setText(MessageColumn, text(f.message));
        item->setToolTip(MessageColumn, text(f.message));
        item->setText(ReferenceColumn, text(f.reference));
        item->setToolTip(RuleColumn, text(std::string(check::ruleInfo(f.rule).checks)));
    }
    // The message wraps within its column, which takes the width the
    // others leave; nothing needs scrolling sideways.
    list_->setWordWrap(true);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setItemDelegate(new WrappingDelegate(list_, MessageColumn));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = list_->header();
    header->setStretchLastSection(false);
    for (int c = 0; c < list_->columnCount(); ++c) {
        header->setSectionResizeMode(
            c, c == MessageColumn ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    // Rows take the height of their wrapped message anew when the column's
    // width changes.
    connect(header, &QHeaderView::sectionResized, list_, [this](int column) {
        if (column == MessageColumn) {
            list_->doItemsLayout();
        }
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { copyRow(list_->indexOfTopLevelItem(item)); });
    layout->addWidget(list_, 1);

    auto* hint = new QLabel(uiText(texts::kCheckCopyHint), this);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Never so narrow that the other columns leave the message a sliver.
    int others = 0;
    const QAbstractItemView* view = list_;
    for (int c = 0; c < list_->columnCount(); ++c) {
        if (c != MessageColumn) {
            others += std::max(view->sizeHintForColumn(c), header->sectionSizeHint(c));
        }
    }
    const QMargins margins = layout->contentsMargins();
    setMinimumWidth(others + kMinimumMessageChars * list_->fontMetrics().averageCharWidth() +
                    2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width() +
                    margins.left() + margins.right());
    resize(std::max(900, minimumWidth()), 360);
}

QString CheckDialog::lineOf(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= findings_.size()) {
        return {};
    }
    const check::Finding& f = findings_[static_cast<std::size_t>(row)];
    return text(check::bufferName(f.buffer)) + QStringLiteral(": ") + text(check::findingLine(f));
}

void CheckDialog::copyRow(int row) {
    const QString line = lineOf(row);
    if (!line.isEmpty()) {
        QApplication::clipboard()->setText(line);
    }
}

void runCheckCommand(QWidget* owner, Kavrolen_AppController& controller, int entry,
                     const UiHooks& hooks) {
    if (entry <= 0) {
        hooks.message(owner, QMessageBox::Information, uiText(texts::kCheckNoDevice));
        return;
    }
    const auto index = static_cast<std::size_t>(entry - 1);
    std::u16string label;
    (void)controller.topology().deviceLabelAt(index, label);
    runCheckCommand(owner, controller, {UsbTopology::ReportTarget::Kind::Device, index},
                    QString::fromStdU16String(label), hooks);
}

void runCheckCommand(QWidget* owner, Kavrolen_AppController& controller,
                     UsbTopology::ReportTarget target, const QString& label, const UiHooks& hooks) {
    // The checker reads what the extended report reads (the BOS descriptor
    // set among it), whichever report the window shows.
    UsbTopology& topology = controller.topology();
    const bool shownExtended = topology.extendedReport();
    topology.setExtendedReport(true);
    DeviceSnapshot snapshot;
    const WnResult result = topology.collectSnapshot(target, snapshot);
    topology.setExtendedReport(shownExtended);
    if (result != wn_error::kSuccess) {
        hooks.message(owner, QMessageBox::Warning,
                      uiText(texts::kCheckFailed)
                          .arg(label)
                          .arg(QStringLiteral("0x%1").arg(result, 8, 16, QLatin1Char('0'))));
        return;
    }
    // As kavrolen-cli check: every ERROR line of the reports is a finding, and
    // what the system refused for want of access a note.
    CheckDialog dialog(
        label,
        check::checkCollectedSnapshot(snapshot, deviceModel(snapshot, true), reportErrors(snapshot),
                                      accessTargetOf(snapshot))
            .findings,
        owner);
    hooks.runDialog(dialog);
}

}  // namespace kavrolen::app
