// SPDX-License-Identifier: Apache-2.0
// The client area of the main window: the device list, the Refresh button and
// the read-only report pane. It keeps a copy of the report it shows, which the
// save command writes, and tells whoever shows its state (the frame's status
// bar) through statusChanged; it knows nothing of the frame.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <string>

#include "app/ui_hooks.h"

class QComboBox;
class QPushButton;
class Kavrolen_AppController;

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

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool event(QEvent* event) override;
};

class MainView : public QWidget {
    Q_OBJECT
public:
    MainView(Kavrolen_AppController& controller, const UiHooks& hooks, QWidget* parent = nullptr);

    // Fills the device list from the topology as start-up left it; with no
    // device it first tells the user so in a message box.
    void initialise();

    // The user chose entry `index` of the device list: entry 0 is the prompt,
    // entry k shows the report of device k - 1.
    void chooseEntry(int index);
    // Enumerates again and refills the device list; the pane is emptied.
    void refresh();

    QComboBox* deviceCombo() const { return deviceCombo_; }
    QPushButton* refreshButton() const { return refreshButton_; }
    ReportPane* dumpEdit() const { return dumpEdit_; }
    // The shown report; empty while none is shown.
    const std::u16string& dumpText() const { return dumpText_; }

signals:
    // The state the status bar shows: the prompt, the chosen device, or that
    // there is none.
    void statusChanged(const QString& text);

private:
    // Fills the list with the prompt and the labels, or the single
    // no-device entry; true when there are devices.
    bool fillDeviceList();
    void showDumpText();
    void setStatus(const QString& text);
    int dluX(int units) const;
    int dluY(int units) const;

    Kavrolen_AppController& controller_;
    const UiHooks& hooks_;
    QComboBox* deviceCombo_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    ReportPane* dumpEdit_ = nullptr;
    std::u16string dumpText_;
};

// Shows the wait cursor while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace kavrolen::app
