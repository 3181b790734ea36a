// SPDX-License-Identifier: Apache-2.0
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <algorithm>

#include "app/about_dlg.h"
#include "app/app_controller.h"
#include "app/app_icon.h"
#include "app/app_texts.h"
#include "app/check_dialog.h"
#include "app/compare_dialog.h"
#include "app/device_tree.h"
#include "app/device_watch.h"
#include "app/find_bar.h"
#include "app/main_view.h"
#include "app/modal_dialogs.h"
#include "app/report_save.h"
#include "app/window_settings.h"

namespace kavrolen::app {

MainFrame::MainFrame(Kavrolen_AppController& controller, UiHooks hooks, QWidget* parent)
    : QMainWindow(parent), hooks_(std::move(hooks)), controller_(controller) {
    // The pane is a widget of the bar, not its temporary message: a menu
    // prompt covers it while an item is highlighted, and it comes back when
    // the menu closes.
    statusPane_ = new QLabel(uiText(texts::kReady), this);
    statusBar()->addWidget(statusPane_, 1);
    statusBar()->setSizeGripEnabled(true);

    // The report's mode as the user left it, before any report is built.
    controller_.topology().setExtendedReport(settings::readFlag(settings::kExtendedReport, false));
    extendedNote_ = new QLabel(uiText(texts::kExtendedReportNote), this);
    extendedNote_->setToolTip(uiText(texts::kExtendedReportNoteTip));
    extendedNote_->setVisible(controller_.topology().extendedReport());
    statusBar()->addPermanentWidget(extendedNote_);

    // The view reports its state while it starts, so the bar exists and
    // listens first.
    view_ = new MainView(controller, hooks_, this);
    connect(view_, &MainView::statusChanged, this, &MainFrame::setStatusText);
    setCentralWidget(view_);
    createDeviceTreeDock();
    createMenus();
    view_->initialise();

    copyAction_->setEnabled(false);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kInitialWidth, kInitialHeight);
    fitTreeDock();
    centreOnWorkArea();
    setWindowTitle(QString::fromUtf8(texts::kCaption));
    setWindowIcon(appIcon());
    showStackOrigin();
}

MainFrame::~MainFrame() = default;

void MainFrame::createDeviceTreeDock() {
    treeDock_ = new QDockWidget(uiText(texts::kDeviceTreeItem), this);
    treeDock_->setObjectName(QStringLiteral("deviceTreeDock"));
    treeDock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    treeDock_->setWidget(view_->deviceTree());
    view_->deviceTree()->show();
    addDockWidget(Qt::LeftDockWidgetArea, treeDock_);
    chosenTreeWidth_ = settings::readNumber(settings::kDeviceTreeWidth);
    if (!settings::readFlag(settings::kDeviceTree, true)) {
        treeDock_->hide();
    }
    // New lines (a refresh, a plug event) may want a wider dock; so may a
    // dock shown again or moved to the other side.
    connect(view_->deviceTree(), &DeviceTree::filled, this, &MainFrame::fitTreeDock);
    connect(treeDock_, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown) {
            fitTreeDock();
        }
    });
    connect(treeDock_, &QDockWidget::dockLocationChanged, this, &MainFrame::fitTreeDock);
}

void MainFrame::fitTreeDock() {
    if (treeDock_ == nullptr || treeDock_->isFloating() || treeDock_->isHidden()) {
        return;
    }
    int width = 0;
    if (chosenTreeWidth_) {
        width = *chosenTreeWidth_;
    } else {
        // The lines, the frame, and room for the scroll bar a long tree
        // shows, so that no line is cut.
        const DeviceTree* tree = view_->deviceTree();
        const int lines = tree->widestLine() + 2 * tree->frameWidth() +
                          tree->verticalScrollBar()->sizeHint().width();
        const int share = this->width() * kTreeDockSharePercent / 100;
        width = std::max(kTreeDockMinimumWidth, std::min(lines, share));
    }
    if (treeDock_->width() != width) {
        resizeDocks({treeDock_}, {width}, Qt::Horizontal);
    }
}

bool MainFrame::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The window itself gets the mouse only on the edges between its docks
    // and the report: a dock whose width changed from press to release was
    // dragged to it.
    if (event->type() == QEvent::MouseButtonPress) {
        treeWidthAtPress_ = treeDock_->width();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (treeWidthAtPress_ >= 0 && treeDock_->isVisible() && !treeDock_->isFloating() &&
            treeDock_->width() != treeWidthAtPress_) {
            chosenTreeWidth_ = treeDock_->width();
            settings::writeNumber(settings::kDeviceTreeWidth, *chosenTreeWidth_);
        }
        treeWidthAtPress_ = -1;
    }
    return handled;
}

void MainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    fitTreeDock();
}

void MainFrame::createMenus() {
    QMenu* file = menuBar()->addMenu(uiText(texts::kFileMenu));
    saveAction_ = file->addAction(uiText(texts::kSaveItem));
    saveAction_->setShortcuts(QKeySequence::Save);
    saveAction_->setStatusTip(uiText(texts::kSaveTip));
    connect(saveAction_, &QAction::triggered, this, &MainFrame::saveDumpToFile);
    exitAction_ = file->addAction(uiText(texts::kExitItem));
    exitAction_->setStatusTip(uiText(texts::kExitTip));
    connect(exitAction_, &QAction::triggered, this, &MainFrame::exitCommand);

    editMenu_ = menuBar()->addMenu(uiText(texts::kEditMenu));
    copyAction_ = editMenu_->addAction(uiText(texts::kCopyItem));
    copyAction_->setShortcuts(QKeySequence::Copy);
    copyAction_->setStatusTip(uiText(texts::kCopyTip));
    connect(copyAction_, &QAction::triggered, this, &MainFrame::copyCommand);
    // Copy is there while the pane has a selection; Ctrl+C with none has
    // nothing to copy.
    connect(view_->dumpEdit(), &QPlainTextEdit::copyAvailable, copyAction_, &QAction::setEnabled);
    connect(editMenu_, &QMenu::aboutToShow, this,
            [this] { copyAction_->setEnabled(view_->dumpEdit()->textCursor().hasSelection()); });
    selectAllAction_ = editMenu_->addAction(uiText(texts::kSelectAllItem));
    selectAllAction_->setShortcuts(QKeySequence::SelectAll);
    selectAllAction_->setStatusTip(uiText(texts::kSelectAllTip));
    connect(selectAllAction_, &QAction::triggered, this, &MainFrame::selectAll);
    findAction_ = editMenu_->addAction(uiText(texts::kFindItem));
    findAction_->setShortcuts(QKeySequence::Find);
    findAction_->setStatusTip(uiText(texts::kFindTip));
    connect(findAction_, &QAction::triggered, this, &MainFrame::findCommand);
    findNextAction_ = editMenu_->addAction(uiText(texts::kFindNextItem));
    findNextAction_->setShortcuts(QKeySequence::FindNext);
    findNextAction_->setStatusTip(uiText(texts::kFindNextTip));
    connect(findNextAction_, &QAction::triggered, this, &MainFrame::findNextCommand);
    findPreviousAction_ = editMenu_->addAction(uiText(texts::kFindPreviousItem));
    findPreviousAction_->setShortcuts(QKeySequence::FindPrevious);
    findPreviousAction_->setStatusTip(uiText(texts::kFindPreviousTip));
    connect(findPreviousAction_, &QAction::triggered, this, &MainFrame::findPreviousCommand);

    viewMenu_ = menuBar()->addMenu(uiText(texts::kViewMenu));
    deviceTreeAction_ = treeDock_->toggleViewAction();
    deviceTreeAction_->setText(uiText(texts::kDeviceTreeItem));
    // The dock follows the item only when it is triggered; until the window
    // is first shown the item must say what the dock will do.
    deviceTreeAction_->setChecked(!treeDock_->isHidden());
    deviceTreeAction_->setStatusTip(uiText(texts::kDeviceTreeTip));
    viewMenu_->addAction(deviceTreeAction_);
    // Only the user's choice is kept (the dock also hides with the window).
    connect(deviceTreeAction_, &QAction::triggered, this,
            [](bool shown) { settings::writeFlag(settings::kDeviceTree, shown); });
    refreshAction_ = viewMenu_->addAction(uiText(texts::kRefreshItem));
    QList<QKeySequence> refreshKeys{QKeySequence(Qt::Key_F5)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Refresh)) {
        if (!refreshKeys.contains(key)) {
            refreshKeys << key;
        }
    }
    refreshAction_->setShortcuts(refreshKeys);
    refreshAction_->setStatusTip(uiText(texts::kRefreshTip));
    connect(refreshAction_, &QAction::triggered, view_, &MainView::refresh);
    autoRefreshAction_ = viewMenu_->addAction(uiText(texts::kAutoRefreshItem));
    autoRefreshAction_->setCheckable(true);
    autoRefreshAction_->setChecked(settings::readFlag(settings::kRefreshAutomatically, true));
    autoRefreshAction_->setStatusTip(uiText(texts::kAutoRefreshTip));
    connect(autoRefreshAction_, &QAction::toggled, this, [this](bool on) {
        settings::writeFlag(settings::kRefreshAutomatically, on);
        if (watch_ != nullptr) {
            watch_->setEnabled(on);
        }
    });

    viewMenu_->addSeparator();
    extendedReportAction_ = viewMenu_->addAction(uiText(texts::kExtendedReportItem));
    extendedReportAction_->setCheckable(true);
    extendedReportAction_->setChecked(controller_.topology().extendedReport());
    extendedReportAction_->setStatusTip(uiText(texts::kExtendedReportTip));
    connect(extendedReportAction_, &QAction::toggled, this, [this](bool on) {
        settings::writeFlag(settings::kExtendedReport, on);
        controller_.topology().setExtendedReport(on);
        extendedNote_->setVisible(on);
        // What Save and Copy take is the report shown, so it follows at once.
        view_->rebuildReport();
    });

    QMenu* tools = menuBar()->addMenu(uiText(texts::kToolsMenu));
    checkAction_ = tools->addAction(uiText(texts::kCheckItem));
    checkAction_->setStatusTip(uiText(texts::kCheckTip));
    connect(checkAction_, &QAction::triggered, this, &MainFrame::checkCommand);
    compareAction_ = tools->addAction(uiText(texts::kCompareItem));
    compareAction_->setStatusTip(uiText(texts::kCompareTip));
    connect(compareAction_, &QAction::triggered, this,
            [this] { runCompareCommand(this, controller_, *view_, hooks_); });

    QMenu* info = menuBar()->addMenu(uiText(texts::kInfoMenu));
    aboutAction_ = info->addAction(uiText(texts::kAboutItem));
    aboutAction_->setStatusTip(uiText(texts::kAboutTip));
    connect(aboutAction_, &QAction::triggered, this, &MainFrame::aboutCommand);
}

void MainFrame::showStackOrigin() {
    const StackOrigin& origin = controller_.origin();
    QString note;
    if (origin.kind == StackOrigin::Kind::Demo) {
        note = uiText(texts::kDemoStack);
    } else if (origin.kind == StackOrigin::Kind::Fixture) {
        note = uiText(texts::kSimulatedStack)
                   .arg(QFileInfo(QString::fromStdString(origin.fixturePath)).fileName());
    }
    if (note.isEmpty()) {
        return;
    }
    setWindowTitle(uiText(texts::kTitleWithStack).arg(QString::fromUtf8(texts::kCaption), note));
    stackNote_ = new QLabel(note, this);
    stackNote_->setToolTip(QString::fromStdString(origin.fixturePath));
    statusBar()->addPermanentWidget(stackNote_);
}

QString MainFrame::stackNote() const {
    return stackNote_ != nullptr ? stackNote_->text() : QString();
}

void MainFrame::watchDevices(std::unique_ptr<HotplugMonitor> monitor) {
    delete watch_;
    watch_ = new DeviceWatch(std::move(monitor), this);
    watch_->setEnabled(autoRefreshAction_->isChecked());
    connect(watch_, &DeviceWatch::devicesChanged, this, &MainFrame::devicesChanged);
}

void MainFrame::devicesChanged() {
    if (autoRefreshAction_->isChecked()) {
        view_->refreshAfterChange();
    }
}

void MainFrame::centreOnWorkArea() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    QRect placed(QPoint(0, 0), frameGeometry().size());
    placed.moveCenter(area.center());
    // Never out of the work area at the top or the left.
    placed.moveLeft(std::max(placed.left(), area.left()));
    placed.moveTop(std::max(placed.top(), area.top()));
    move(placed.topLeft());
}

QString MainFrame::statusText() const {
    return statusPane_->text();
}

void MainFrame::setStatusText(const QString& text) {
    statusPane_->setText(text);
}

void MainFrame::saveDumpToFile() {
    // The report as it is now: devices that come or go while the dialog is
    // open must not change what is written.
    const std::u16string dump = view_->dumpText();
    if (dump.empty()) {
        hooks_.message(this, QMessageBox::Warning, uiText(texts::kNothingToSave));
        return;
    }
    const QString path = hooks_.saveFileName(this);
    if (path.isEmpty()) {
        return;
    }
    QString problem;
    {
        WaitCursor wait;
        problem = writeDumpFile(path, dump);
    }
    if (!problem.isEmpty()) {
        hooks_.message(this, QMessageBox::Warning,
                       uiText(texts::kSaveFailed).arg(QDir::toNativeSeparators(path), problem));
    }
}

void MainFrame::exitCommand() {
    // A dialog of this window (the About box, the save dialog, a message box)
    // goes with it, as with a window that is destroyed.
    closeModalDialogs();
    close();
}

void MainFrame::checkCommand() {
    const MainView::Pick pick = view_->pick();
    if (pick.kind == NodeKind::ExternalHub) {
        // A hub, picked in the tree, is checked as a device is.
        const ShownNode* hub = view_->deviceTree()->shownNode(pick.kind, pick.index);
        runCheckCommand(this, controller_,
                        {UsbTopology::ReportTarget::Kind::ExternalHub, pick.index},
                        hub != nullptr ? hub->label : QString(), hooks_);
        return;
    }
    runCheckCommand(this, controller_, view_->deviceCombo()->currentIndex(), hooks_);
}

void MainFrame::copyCommand() {
    view_->dumpEdit()->copy();
}

void MainFrame::selectAll() {
    ReportPane* pane = view_->dumpEdit();
    QTextCursor cursor(pane->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    pane->setTextCursor(cursor);  // the caret is at the end of the report
    pane->ensureCursorVisible();
    pane->setFocus();
}

void MainFrame::findCommand() {
    view_->findBar()->open();
}

void MainFrame::findNextCommand() {
    FindBar* bar = view_->findBar();
    if (!bar->isVisible() || bar->field()->text().isEmpty()) {
        bar->open();
        if (bar->field()->text().isEmpty()) {
            return;
        }
    }
    bar->findNext();
}

void MainFrame::findPreviousCommand() {
    FindBar* bar = view_->findBar();
    if (!bar->isVisible() || bar->field()->text().isEmpty()) {
        bar->open();
        if (bar->field()->text().isEmpty()) {
            return;
        }
    }
    bar->findPrevious();
}

void MainFrame::aboutCommand() {
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    AboutDlg dialog(owner, hooks_.openUrl);
    hooks_.runDialog(dialog);
}

}  // namespace kavrolen::app
