// SPDX-License-Identifier: Apache-2.0
// The two ways a run goes: the exit-all command and the window.
#pragma once

#include <QString>
#include <iosfwd>

class Kavrolen_AppController;

namespace kavrolen::app {

// Asks every window of the user to close (see exit_all.h). Returns 0, or
// 0xAAAA0001 when a window did not close or the instance folder is unsafe;
// says why on `err`. Needs a QCoreApplication.
int runExitAllCommand(std::ostream& err);

// Shows the main window, listens for exit requests, runs the event loop until
// the window is closed and returns 1. A non-empty `notice` (the USB stack
// could be read only in part) is shown once in a message box when the window
// has appeared. Needs a QApplication.
int runMainWindow(Kavrolen_AppController& controller, std::ostream& err,
                  const QString& notice = QString());

}  // namespace kavrolen::app
