// SPDX-License-Identifier: Apache-2.0
// The program's only top-level window: the menu, the device view as its
// client area and a one-pane status bar; it turns menu choices and shortcuts
// into the commands (Save to file, Exit, Copy, Select All, Check device,
// About).
#pragma once

#include <QMainWindow>

#include "app/ui_hooks.h"

class QAction;
class QLabel;
class QMenu;
class Kavrolen_AppController;

namespace kavrolen::app {

class MainView;

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kInitialWidth = 650;
    static constexpr int kInitialHeight = 600;
    static constexpr int kMinimumWidth = 450;
    static constexpr int kMinimumHeight = 400;

    // Builds the window and its view; the view's start-up (which may show a
    // message box) runs before the window is shown.
    MainFrame(Kavrolen_AppController& controller, UiHooks hooks, QWidget* parent = nullptr);
    ~MainFrame() override;

    MainView* view() const { return view_; }

    // The text of the status bar's pane (not a menu prompt shown over it).
    QString statusText() const;
    void setStatusText(const QString& text);

    QAction* saveAction() const { return saveAction_; }
    QAction* exitAction() const { return exitAction_; }
    QAction* copyAction() const { return copyAction_; }
    QAction* selectAllAction() const { return selectAllAction_; }
    QAction* aboutAction() const { return aboutAction_; }
    QAction* checkAction() const { return checkAction_; }
    QMenu* editMenu() const { return editMenu_; }

    // The commands.
    void saveDumpToFile();
    // Closes the window at once, with any dialog it has open.
    void exitCommand();
    void copyCommand();
    void selectAll();
    void aboutCommand();
    // The findings of the descriptor checker for the picked device.
    void checkCommand();

private:
    void createMenus();
    void centreOnWorkArea();

    UiHooks hooks_;
    Kavrolen_AppController& controller_;
    MainView* view_ = nullptr;
    QLabel* statusPane_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* selectAllAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* checkAction_ = nullptr;
};

}  // namespace kavrolen::app
