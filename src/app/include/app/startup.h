// SPDX-License-Identifier: Apache-2.0
// The decisions of the entry function that come before any window exists.
#pragma once

#include <functional>

namespace kavrolen::app {

// A run that ended by closing the main window.
inline constexpr int kNormalRunExitCode = 1;
// The main window could not be created (no display to open).
inline constexpr int kNoWindowExitCode = 0;

// True when the command line (the arguments after the program's name) is
// exactly the one argument "-exitall", in any case. Anything else, the option
// with anything before or after it included, starts a normal run.
bool isExitAllCommandLine(int argc, const char* const* argv);

// True when the command line is exactly the one argument "--version": the
// program prints "kavrolen" and its version on standard output and ends with
// 0, without a display. Anything else, the option with anything after it
// included, is left to the rules above.
bool isVersionCommandLine(int argc, const char* const* argv);

// Reads an environment variable; null when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// True when the environment or the command line names something that Qt can
// show a window on: DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM (any non-empty
// value) or a "-platform" argument.
bool windowPlatformNamed(const EnvironmentLookup& environment, int argc, const char* const* argv);

// The one line written to stderr when no window can be shown.
extern const char kNoDisplayMessage[];

}  // namespace kavrolen::app
