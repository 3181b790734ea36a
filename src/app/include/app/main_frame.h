// SPDX-License-Identifier: Apache-2.0
// The program's only top-level window: the menu, the device view as its
// client area, the device tree in a dock beside it and a one-pane status
// bar; it turns menu choices and shortcuts into the commands (Save to file,
// Exit, Copy, Select All, Find, Refresh, Extended report, Check device,
// About) and reads the USB stack again when devices come or go.
#pragma once

#include <QMainWindow>
#include <memory>
#include <optional>

#include "app/ui_hooks.h"
#include "usb/seam/hotplug_monitor.h"

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class Kavrolen_AppController;

namespace kavrolen::app {

class DeviceWatch;
class MainView;

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kInitialWidth = 650;
    static constexpr int kInitialHeight = 600;
    static constexpr int kMinimumWidth = 450;
    static constexpr int kMinimumHeight = 400;
    // The device tree dock is as wide as its widest line, at most this share
    // of the window's width (in percent) and at least kTreeDockMinimumWidth;
    // a width the user gave it by dragging its edge is kept instead, also for
    // the next runs.
    static constexpr int kTreeDockSharePercent = 40;
    static constexpr int kTreeDockMinimumWidth = 160;

    // Builds the window and its view; the view's start-up (which may show a
    // message box) runs before the window is shown.
    MainFrame(Kavrolen_AppController& controller, UiHooks hooks, QWidget* parent = nullptr);
    ~MainFrame() override;

    MainView* view() const { return view_; }

    // The text of the status bar's pane (not a menu prompt shown over it).
    QString statusText() const;
    void setStatusText(const QString& text);
    // The note at the right of the status bar: which simulated stack is
    // shown; empty for the live stack.
    QString stackNote() const;
    // The mark at the right of the status bar, shown while the extended
    // report is.
    QLabel* extendedReportNote() const { return extendedNote_; }

    // Reads the USB stack again, once a burst of the monitor's events has
    // settled, while Refresh Automatically is on. Replaces a monitor given
    // before.
    void watchDevices(std::unique_ptr<HotplugMonitor> monitor);
    DeviceWatch* deviceWatch() const { return watch_; }

    QAction* saveAction() const { return saveAction_; }
    QAction* exitAction() const { return exitAction_; }
    QAction* copyAction() const { return copyAction_; }
    QAction* selectAllAction() const { return selectAllAction_; }
    QAction* findAction() const { return findAction_; }
    QAction* findNextAction() const { return findNextAction_; }
    QAction* findPreviousAction() const { return findPreviousAction_; }
    QAction* deviceTreeAction() const { return deviceTreeAction_; }
    QAction* refreshAction() const { return refreshAction_; }
    QAction* autoRefreshAction() const { return autoRefreshAction_; }
    QAction* extendedReportAction() const { return extendedReportAction_; }
    QAction* aboutAction() const { return aboutAction_; }
    QAction* checkAction() const { return checkAction_; }
    QAction* compareAction() const { return compareAction_; }
    QMenu* editMenu() const { return editMenu_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QDockWidget* deviceTreeDock() const { return treeDock_; }

    // The commands.
    void saveDumpToFile();
    // Closes the window at once, with any dialog it has open.
    void exitCommand();
    void copyCommand();
    void selectAll();
    void aboutCommand();
    // The findings of the descriptor checker for the picked device.
    void checkCommand();
    // Opens the find bar; Find Next and Find Previous search with its text
    // (opening it first when it has none).
    void findCommand();
    void findNextCommand();
    void findPreviousCommand();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createMenus();
    // Gives the dock the width it should have now.
    void fitTreeDock();
    void createDeviceTreeDock();
    void showStackOrigin();
    void centreOnWorkArea();
    void devicesChanged();

    UiHooks hooks_;
    Kavrolen_AppController& controller_;
    MainView* view_ = nullptr;
    DeviceWatch* watch_ = nullptr;
    QDockWidget* treeDock_ = nullptr;
    QLabel* statusPane_ = nullptr;
    QLabel* stackNote_ = nullptr;
    QLabel* extendedNote_ = nullptr;
    // The width the user dragged the dock to, and the dock's width when a
    // drag may have begun.
    std::optional<int> chosenTreeWidth_;
    int treeWidthAtPress_ = -1;
    QMenu* editMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* selectAllAction_ = nullptr;
    QAction* findAction_ = nullptr;
    QAction* findNextAction_ = nullptr;
    QAction* findPreviousAction_ = nullptr;
    QAction* deviceTreeAction_ = nullptr;
    QAction* refreshAction_ = nullptr;
    QAction* autoRefreshAction_ = nullptr;
    QAction* extendedReportAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* checkAction_ = nullptr;
    QAction* compareAction_ = nullptr;
};

}  // namespace kavrolen::app
