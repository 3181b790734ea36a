// SPDX-License-Identifier: Apache-2.0
#include "app/report_pane.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>

namespace kavrolen::app {
namespace {

// The value column of the report ("0x%08X" at its widest) is followed by a
// tab; stops every 12 characters put all field names in one column.
constexpr int kTabStopCharacters = 12;

}  // namespace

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

void ReportPane::setFindMarks(const QList<QTextEdit::ExtraSelection>& marks) {
    findMarks_ = marks;
    setExtraSelections(findMarks_ + fieldMarks_);
}

void ReportPane::setFieldMarks(const QList<QTextEdit::ExtraSelection>& marks) {
    fieldMarks_ = marks;
    setExtraSelections(findMarks_ + fieldMarks_);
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

}  // namespace kavrolen::app
