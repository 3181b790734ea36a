// SPDX-License-Identifier: Apache-2.0
// The two ways a run goes: the exit-all command and the window.
#pragma once

#include <QString>
#include <functional>
#include <iosfwd>

class Kavrolen_AppController;

namespace kavrolen::app {

class MainFrame;

// Asks every window of the user to close (see exit_all.h). Returns 0, or
// 0xAAAA0001 when a window did not close or the instance folder is unsafe;
// says why on `err`. Needs a QCoreApplication.
int runExitAllCommand(std::ostream& err);

// Shows the main window, listens for exit requests, watches for devices that
// come and go (the live stack only), runs the event loop until the window is
// closed and returns 1. A non-empty `notice` (the USB stack could be read
// only in part) is shown once in a message box when the window has appeared.
// `whenShown` (tools and tests) runs once the window is shown, before the
// event loop. Needs a QApplication.
int runMainWindow(Kavrolen_AppController& controller, std::ostream& err,
                  const QString& notice = QString(),
                  const std::function<void(MainFrame&)>& whenShown = {});

// Installs the translation of the window's texts for the user's language
// (kavrolen_<language>.qm beside the program or in its share/kavrolen/
// translations folder) and Qt's own, where there are such files.
void installTranslations();

}  // namespace kavrolen::app
