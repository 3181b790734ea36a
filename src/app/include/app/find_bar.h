// SPDX-License-Identifier: Apache-2.0
// The find bar under the report pane: a text field, Previous and Next, a
// "Match case" box (off: the search ignores case) and a message ("3 of 17",
// "Wrapped around", "Not found"). Every place of the text is highlighted
// while the bar is open; the current one is the pane's selection.
//
// Keys in the bar: Enter finds the next place, Shift+Enter the previous one,
// Escape closes the bar and gives the focus back to the pane. F3 and
// Shift+F3 are the window's (its Find Next and Find Previous).
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace kavrolen::app {

class ReportPane;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(ReportPane* pane, QWidget* parent = nullptr);

    // Shows the bar with the focus in its field, the field's text selected.
    void open();
    // Hides the bar, takes the highlights away and gives the focus to the
    // pane.
    void dismiss();

    // Finds the next or previous place of the field's text from the pane's
    // caret, wrapping at the end or the start; false when there is none.
    bool findNext();
    bool findPrevious();

    QLineEdit* field() const { return field_; }
    QCheckBox* matchCase() const { return matchCase_; }
    QLabel* message() const { return message_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* previousButton() const { return previous_; }
    // The places of the text highlighted now.
    int matchCount() const { return matchCount_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool find(bool backward);
    // Highlights every place of the text anew and returns their number.
    void highlight();
    void showFound(bool found, bool wrapped);
    void textEdited();

    ReportPane* pane_;
    QLineEdit* field_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QLabel* message_ = nullptr;
    QToolButton* close_ = nullptr;
    int matchCount_ = 0;
};

}  // namespace kavrolen::app
