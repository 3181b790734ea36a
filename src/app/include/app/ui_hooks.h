// SPDX-License-Identifier: Apache-2.0
// The points where the window waits for the user: message boxes, the save
// dialog, modal dialogs and the browser. The window goes through these hooks
// only, so tests can answer them without blocking.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <functional>

class QDialog;
class QWidget;

namespace kavrolen::app {

struct UiHooks {
    // A message box with the caption "Kavrolen" and one OK button.
    std::function<void(QWidget* owner, QMessageBox::Icon icon, const QString& text)> message;
    // The save dialog; the chosen full path, or an empty text when cancelled.
    std::function<QString(QWidget* owner)> saveFileName;
    // The open dialog for a capture file; the chosen path, or an empty text
    // when cancelled.
    std::function<QString(QWidget* owner)> openFileName;
    // Runs a modal dialog to its end.
    std::function<void(QDialog& dialog)> runDialog;
    // Opens an address in the desktop's browser; false when it cannot.
    std::function<bool(const QUrl& address)> openUrl;

    // The hooks that really ask the user.
    static UiHooks interactive();
};

}  // namespace kavrolen::app
