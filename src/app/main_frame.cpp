// SPDX-License-Identifier: Apache-2.0
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/app_texts.h"
#include "app/check_dialog.h"
#include "app/main_view.h"
#include "app/modal_dialogs.h"
#include "app/report_save.h"

namespace kavrolen::app {
namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

MainFrame::MainFrame(Kavrolen_AppController& controller, UiHooks hooks, QWidget* parent)
    : QMainWindow(parent), hooks_(std::move(hooks)), controller_(controller) {
    createMenus();

    // The pane is a widget of the bar, not its temporary message: a menu
    // prompt covers it while an item is highlighted, and it comes back when
    // the menu closes.
    statusPane_ = new QLabel(text(texts::kReady), this);
    statusBar()->addWidget(statusPane_, 1);
    statusBar()->setSizeGripEnabled(true);

    // The view reports its state while it starts, so the bar exists and
    // listens first.
    view_ = new MainView(controller, hooks_, this);
    connect(view_, &MainView::statusChanged, this, &MainFrame::setStatusText);
    setCentralWidget(view_);
    view_->initialise();

    copyAction_->setEnabled(false);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kInitialWidth, kInitialHeight);
    centreOnWorkArea();
    setWindowTitle(text(texts::kCaption));
    setWindowIcon(appIcon());
}

MainFrame::~MainFrame() = default;

void MainFrame::createMenus() {
    QMenu* file = menuBar()->addMenu(text(texts::kFileMenu));
    saveAction_ = file->addAction(text(texts::kSaveItem));
    saveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveAction_->setStatusTip(text(texts::kSaveTip));
    connect(saveAction_, &QAction::triggered, this, &MainFrame::saveDumpToFile);
    exitAction_ = file->addAction(text(texts::kExitItem));
    exitAction_->setStatusTip(text(texts::kExitTip));
    connect(exitAction_, &QAction::triggered, this, &MainFrame::exitCommand);

    editMenu_ = menuBar()->addMenu(text(texts::kEditMenu));
    // The menu item only shows Ctrl+C: its enabled state is worked out when
    // the menu opens and must not stop the shortcut, which copies whatever is
    // selected at the moment it is pressed.
    copyAction_ = editMenu_->addAction(text(texts::kCopyItem) + QStringLiteral("\tCtrl+C"));
    copyAction_->setStatusTip(text(texts::kCopyTip));
    connect(copyAction_, &QAction::triggered, this, &MainFrame::copyCommand);
    auto* copyShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), this);
    connect(copyShortcut, &QShortcut::activated, this, &MainFrame::copyCommand);
    selectAllAction_ = editMenu_->addAction(text(texts::kSelectAllItem));
    selectAllAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    selectAllAction_->setStatusTip(text(texts::kSelectAllTip));
    connect(selectAllAction_, &QAction::triggered, this, &MainFrame::selectAll);
    connect(editMenu_, &QMenu::aboutToShow, this,
            [this] { copyAction_->setEnabled(view_->dumpEdit()->textCursor().hasSelection()); });

    QMenu* tools = menuBar()->addMenu(text(texts::kToolsMenu));
    checkAction_ = tools->addAction(text(texts::kCheckItem));
    checkAction_->setStatusTip(text(texts::kCheckTip));
    connect(checkAction_, &QAction::triggered, this, &MainFrame::checkCommand);

    QMenu* info = menuBar()->addMenu(text(texts::kInfoMenu));
    aboutAction_ = info->addAction(text(texts::kAboutItem));
    aboutAction_->setStatusTip(text(texts::kAboutTip));
    connect(aboutAction_, &QAction::triggered, this, &MainFrame::aboutCommand);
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
    const std::u16string& dump = view_->dumpText();
    if (dump.empty()) {
        hooks_.message(this, QMessageBox::Warning, text(texts::kNothingToSave));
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
                       text(texts::kSaveFailed).arg(QDir::toNativeSeparators(path), problem));
    }
}

void MainFrame::exitCommand() {
    // A dialog of this window (the About box, the save dialog, a message box)
    // goes with it, as with a window that is destroyed.
    closeModalDialogs();
    close();
}

void MainFrame::checkCommand() {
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

void MainFrame::aboutCommand() {
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    AboutDlg dialog(owner, hooks_.openUrl);
    hooks_.runDialog(dialog);
}

}  // namespace kavrolen::app
