// SPDX-License-Identifier: Apache-2.0
// The read-only pane that shows a report, with its two kinds of highlights.
#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTextEdit>

class QMimeData;

namespace kavrolen::app {

// The report pane. Whatever copies from it (the Copy command, a drag, the
// context menu) puts the selection on the clipboard with CR LF line breaks,
// as the report has them; Ctrl+C and Ctrl+A are left to the frame's commands.
class ReportPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ReportPane(QWidget* parent = nullptr);

    // The selection as report text: every line break is CR LF.
    QString selectedReportText() const;

    // The pane's highlights come from two places, each keeping its own: the
    // places the find bar found, and the field under the cursor (its row and
    // its dump bytes). extraSelections() holds both, the find bar's first.
    void setFindMarks(const QList<QTextEdit::ExtraSelection>& marks);
    const QList<QTextEdit::ExtraSelection>& findMarks() const { return findMarks_; }
    void setFieldMarks(const QList<QTextEdit::ExtraSelection>& marks);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool event(QEvent* event) override;

private:
    QList<QTextEdit::ExtraSelection> findMarks_;
    QList<QTextEdit::ExtraSelection> fieldMarks_;
};

}  // namespace kavrolen::app
