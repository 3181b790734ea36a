// SPDX-License-Identifier: Apache-2.0
// The decisions of the entry function that come before any window exists:
// the command line, read without a display, and whether there is a display
// to show the window on.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "usb/choice/stack_option.h"

namespace kavrolen::app {

// A run that ended by closing the main window.
inline constexpr int kNormalRunExitCode = 1;
// The main window could not be created (no display to open).
inline constexpr int kNoWindowExitCode = 1;
// The command line could not be used: an unknown option, a missing value.
inline constexpr int kUsageExitCode = 2;
// --help and --version.
inline constexpr int kInformationExitCode = 0;

// True when the command line (the arguments after the program's name) is
// exactly the one argument "-exitall", in any case.
bool isExitAllCommandLine(int argc, const char* const* argv);

struct WindowCommandLine {
    enum class Action {
        Run,         // show the window
        ExitAll,     // -exitall: ask every running window to close
        Help,        // -h, --help: print windowHelp()
        Version,     // --version: print the version
        UsageError,  // print `error` and windowUsage(), exit kUsageExitCode
    };
    Action action = Action::Run;
    // --demo or --simulate FILE; nothing when neither was given.
    std::optional<StackOption> stack;
    // Qt was told where to show the window (-platform, -display).
    bool displayNamed = false;
    // The one line of a usage error, without the program's name.
    std::string error;
};

// Reads the command line as the window takes it: "-exitall" alone, or the
// window's own options (--demo, --simulate FILE, -h/--help, --version) among
// Qt's (-platform NAME, -style NAME, -reverse, ...), which are left for
// QApplication to take. --help and --version act where they stand, as in
// kavrolen-cli; anything else that is not an option of either is an error.
WindowCommandLine parseWindowCommandLine(int argc, const char* const* argv);

// The text of --help, and the usage line that follows a usage error.
const char* windowHelp();
const char* windowUsage();

// Reads an environment variable; null when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// True when the environment or the command line names something that Qt can
// show a window on: DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM (any non-empty
// value), or a -platform or -display option.
bool windowPlatformNamed(const EnvironmentLookup& environment, const WindowCommandLine& line);

// The one line written to stderr when no window can be shown.
extern const char kNoDisplayMessage[];

}  // namespace kavrolen::app
