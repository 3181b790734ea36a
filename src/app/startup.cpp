// SPDX-License-Identifier: Apache-2.0
#include "app/startup.h"

#include <strings.h>

#include <string_view>

namespace kavrolen::app {
namespace {

// How a Qt option takes its value.
enum class QtValue {
    None,          // -reverse
    Next,          // -platform NAME
    NextOrEquals,  // -style NAME, -style=NAME
    Equals,        // -qmljsdebugger=port:1234
};

struct QtOption {
    std::string_view name;
    QtValue value;
    // It tells Qt where to show the window.
    bool namesDisplay = false;
};

// The options that QGuiApplication and QApplication take off the command line
// for themselves (every platform's, and the X11 platform's), written with one
// hyphen or two as Qt reads them.
constexpr QtOption kQtOptions[] = {
    {"platform", QtValue::Next, true},
    {"platformpluginpath", QtValue::Next},
    {"platformtheme", QtValue::Next},
    {"plugin", QtValue::Next},
    {"qwindowgeometry", QtValue::Next},
    {"qwindowicon", QtValue::Next},
    {"qwindowtitle", QtValue::Next},
    {"reverse", QtValue::None},
    {"session", QtValue::Next},
    {"style", QtValue::NextOrEquals},
    {"stylesheet", QtValue::NextOrEquals},
    {"widgetcount", QtValue::None},
    {"testability", QtValue::None},
    {"qmljsdebugger", QtValue::Equals},
    {"display", QtValue::Next, true},
    {"geometry", QtValue::Next},
    {"name", QtValue::Next},
    {"title", QtValue::Next},
    {"visual", QtValue::Next},
    {"nograb", QtValue::None},
    {"dograb", QtValue::None},
};

enum class QtRead { NotOne, Read, MissingValue };

// Steps over a Qt option at argv[at] and its value.
QtRead readQtOption(int argc, const char* const* argv, int& at, bool& namesDisplay) {
    std::string_view arg = argv[at];
    if (arg.size() < 2 || arg[0] != '-') {
        return QtRead::NotOne;
    }
    arg.remove_prefix(arg.substr(0, 2) == "--" ? 2 : 1);
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    for (const QtOption& option : kQtOptions) {
        if (option.name != name) {
            continue;
        }
        // "-reverse=1" and "-platform=xcb" are no options of Qt, which leaves
        // them on the command line.
        const bool joined = equals != std::string_view::npos;
        const bool valueNext =
            !joined && (option.value == QtValue::Next || option.value == QtValue::NextOrEquals);
        if (joined ? option.value == QtValue::None || option.value == QtValue::Next
                   : option.value == QtValue::Equals) {
            return QtRead::NotOne;
        }
        if (valueNext) {
            if (at + 1 >= argc) {
                return QtRead::MissingValue;
            }
            ++at;
        }
        namesDisplay = namesDisplay || option.namesDisplay;
        return QtRead::Read;
    }
    return QtRead::NotOne;
}

WindowCommandLine usageError(std::string error) {
    WindowCommandLine line;
    line.action = WindowCommandLine::Action::UsageError;
    line.error = std::move(error);
    return line;
}

}  // namespace

const char kNoDisplayMessage[] =
    "kavrolen: cannot open a display to show the window on; kavrolen-cli lists the devices "
    "and writes their reports on a terminal\n";

bool isExitAllCommandLine(int argc, const char* const* argv) {
    return argc == 2 && argv[1] != nullptr && ::strcasecmp(argv[1], "-exitall") == 0;
}

WindowCommandLine parseWindowCommandLine(int argc, const char* const* argv) {
    WindowCommandLine line;
    if (isExitAllCommandLine(argc, argv)) {
        line.action = WindowCommandLine::Action::ExitAll;
        return line;
    }
    for (int at = 1; at < argc; ++at) {
        const std::string arg = argv[at];
        std::string problem;
        const StackOptionRead stack = readStackOption(argc, argv, at, line.stack, problem);
        if (stack == StackOptionRead::Error) {
            return usageError(problem);
        }
        if (stack == StackOptionRead::Read) {
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            line.action = WindowCommandLine::Action::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = WindowCommandLine::Action::Version;
            return line;
        }
        if (::strcasecmp(arg.c_str(), "-exitall") == 0) {
            return usageError("-exitall is a command line of its own: kavrolen -exitall");
        }
        const QtRead qt = readQtOption(argc, argv, at, line.displayNamed);
        if (qt == QtRead::MissingValue) {
            return usageError(arg + " needs a value");
        }
        if (qt == QtRead::Read) {
            continue;
        }
        if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option " + arg);
        }
        return usageError("unexpected argument " + arg + " (the window takes no file)");
    }
    return line;
}

const char* windowUsage() {
    return "Usage: kavrolen [--demo | --simulate FILE] [QT-OPTION...]\n"
           "       kavrolen -exitall | --help | --version\n";
}

const char* windowHelp() {
    return "Usage: kavrolen [--demo | --simulate FILE] [QT-OPTION...]\n"
           "       kavrolen -exitall | --help | --version\n"
           "\n"
           "The desktop window of Kavrolen: the attached USB devices, the report of\n"
           "the one chosen, the device tree and the descriptor check.\n"
           "\n"
           "Options:\n"
           "  --demo              show the built-in demo USB stack\n"
           "  --simulate FILE     show a simulated USB stack read from a JSON fixture\n"
           "                      (kavrolen-cli capture writes one)\n"
           "  -exitall            ask every running window of this user to close; it is\n"
           "                      the whole command line, in any case\n"
           "  -h, --help          show this help\n"
           "  --version           show the version\n"
           "\n"
           "Qt's own options work as in every Qt program, among them -platform NAME,\n"
           "-display DISPLAY, -style NAME, -stylesheet FILE, -reverse and\n"
           "-qwindowgeometry WxH+X+Y.\n"
           "\n"
           "Environment: KAVROLEN_SIMULATE=FILE or KAVROLEN_SIMULATE=demo chooses a\n"
           "simulated stack as well; --demo and --simulate win over it.\n"
           "\n"
           "Without a display the window cannot open: kavrolen-cli lists the devices\n"
           "and writes their reports on a terminal.\n"
           "\n"
           "Exit codes: 1 after the window was closed, and when there is no display;\n"
           "2 a usage error; 0 after --help and --version. -exitall: 0 when every\n"
           "window has closed, 0xAAAA0001 (the shell sees 1) when one stays.\n";
}

bool windowPlatformNamed(const EnvironmentLookup& environment, const WindowCommandLine& line) {
    if (line.displayNamed) {
        return true;
    }
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = environment(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace kavrolen::app
