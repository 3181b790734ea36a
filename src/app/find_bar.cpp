// SPDX-License-Identifier: Apache-2.0
#include "app/find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include "app/app_texts.h"
#include "app/report_pane.h"

namespace kavrolen::app {
namespace {

// Past this many places the rest are not highlighted (a search for "0x" in a
// long report finds thousands; the count then says "more than").
constexpr int kMostHighlights = 10000;

const QColor kHighlight(0xff, 0xe0, 0x70);

}  // namespace

FindBar::FindBar(ReportPane* pane, QWidget* parent) : QWidget(parent), pane_(pane) {
    auto* label = new QLabel(uiText(texts::kFindLabel), this);
    field_ = new QLineEdit(this);
    field_->setClearButtonEnabled(true);
    label->setBuddy(field_);
    previous_ = new QToolButton(this);
    previous_->setText(uiText(texts::kFindPreviousButton));
    previous_->setToolTip(uiText(texts::kFindPreviousTip));
    next_ = new QToolButton(this);
    next_->setText(uiText(texts::kFindNextButton));
    next_->setToolTip(uiText(texts::kFindNextTip));
    matchCase_ = new QCheckBox(uiText(texts::kFindMatchCase), this);
    message_ = new QLabel(this);
    close_ = new QToolButton(this);
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close_->setAutoRaise(true);
    close_->setToolTip(uiText(texts::kFindClose));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(field_, 1);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(matchCase_);
    layout->addWidget(message_);
    layout->addWidget(close_);

    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textEdited, this, &FindBar::textEdited);
    connect(next_, &QToolButton::clicked, this, &FindBar::findNext);
    connect(previous_, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(close_, &QToolButton::clicked, this, &FindBar::dismiss);
    connect(matchCase_, &QCheckBox::toggled, this, [this] {
        highlight();
        message_->clear();
    });
    // A new report: its places are highlighted, the search starts at its top.
    connect(pane_, &QPlainTextEdit::textChanged, this, [this] {
        if (isVisible()) {
            highlight();
            message_->clear();
        }
    });
    hide();
}

void FindBar::open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    highlight();
}

void FindBar::dismiss() {
    hide();
    message_->clear();
    matchCount_ = 0;
    pane_->setFindMarks({});
    pane_->setFocus(Qt::OtherFocusReason);
}

bool FindBar::findNext() {
    return find(false);
}

bool FindBar::findPrevious() {
    return find(true);
}

bool FindBar::find(bool backward) {
    const QString text = field_->text();
    if (text.isEmpty()) {
        message_->clear();
        return false;
    }
    QTextDocument::FindFlags flags;
    if (backward) {
        flags |= QTextDocument::FindBackward;
    }
    if (matchCase_->isChecked()) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    QTextDocument* document = pane_->document();
    QTextCursor found = document->find(text, pane_->textCursor(), flags);
    bool wrapped = false;
    if (found.isNull()) {
        QTextCursor from(document);
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = document->find(text, from, flags);
        wrapped = !found.isNull();
    }
    if (!found.isNull()) {
        pane_->setTextCursor(found);
        pane_->ensureCursorVisible();
    }
    showFound(!found.isNull(), wrapped);
    return !found.isNull();
}

void FindBar::showFound(bool found, bool wrapped) {
    if (!found) {
        message_->setText(uiText(texts::kFindNotFound));
        return;
    }
    if (wrapped) {
        message_->setText(uiText(texts::kFindWrapped));
        return;
    }
    // The number of the place found among all of them.
    int number = 0;
    const int start = pane_->textCursor().selectionStart();
    for (const QTextEdit::ExtraSelection& s : pane_->findMarks()) {
        ++number;
        if (s.cursor.selectionStart() == start) {
            message_->setText(uiText(texts::kFindCount).arg(number).arg(matchCount_));
            return;
        }
    }
    message_->clear();
}

void FindBar::highlight() {
    QList<QTextEdit::ExtraSelection> marks;
    const QString text = field_->text();
    if (!text.isEmpty()) {
        QTextDocument::FindFlags flags;
        if (matchCase_->isChecked()) {
            flags |= QTextDocument::FindCaseSensitively;
        }
        QTextDocument* document = pane_->document();
        QTextCursor at(document);
        while (marks.size() < kMostHighlights) {
            at = document->find(text, at, flags);
            if (at.isNull()) {
                break;
            }
            QTextEdit::ExtraSelection mark;
            mark.cursor = at;
            mark.format.setBackground(kHighlight);
            marks.append(mark);
        }
    }
    matchCount_ = static_cast<int>(marks.size());
    pane_->setFindMarks(marks);
}

void FindBar::textEdited() {
    highlight();
    // Typing on refines the search from where the last place found begins.
    QTextCursor from = pane_->textCursor();
    from.setPosition(from.selectionStart());
    pane_->setTextCursor(from);
    if (field_->text().isEmpty()) {
        message_->clear();
        return;
    }
    find(false);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find((key->modifiers() & Qt::ShiftModifier) != 0);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            dismiss();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kavrolen::app
