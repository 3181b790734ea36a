// SPDX-License-Identifier: Apache-2.0
#include "app/startup.h"

#include <strings.h>

#include <cstring>

namespace kavrolen::app {

const char kNoDisplayMessage[] =
    "kavrolen: cannot open a display to show the window on; kavrolen-cli lists the devices "
    "and writes their reports on a terminal\n";

bool isExitAllCommandLine(int argc, const char* const* argv) {
    return argc == 2 && argv[1] != nullptr && ::strcasecmp(argv[1], "-exitall") == 0;
}

bool isVersionCommandLine(int argc, const char* const* argv) {
    return argc == 2 && argv[1] != nullptr && std::strcmp(argv[1], "--version") == 0;
}

bool windowPlatformNamed(const EnvironmentLookup& environment, int argc, const char* const* argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = environment(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "-platform") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace kavrolen::app
