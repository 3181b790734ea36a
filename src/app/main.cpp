// SPDX-License-Identifier: Apache-2.0
// kavrolen: the desktop window of Kavrolen.
//
//   kavrolen [--demo | --simulate FILE] [QT-OPTION...]   shows the window
//   kavrolen -exitall   asks every running window of the user to close
//   kavrolen --help     prints the options, kavrolen --version the version
//
// Without --demo or --simulate, KAVROLEN_SIMULATE=FILE (a JSON fixture) or
// KAVROLEN_SIMULATE=demo shows a simulated USB stack instead of the live one.
#include <QApplication>
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/app_controller.h"
#include "app/app_run.h"
#include "app/backend_choice.h"
#include "app/startup.h"
#include "base/build_info.h"

namespace {

// Messages Qt gives while it opens the display. They are held back: when the
// display cannot be opened, the one line of kNoDisplayMessage replaces them.
std::vector<std::pair<QtMsgType, QString>> heldMessages;

void holdStartupMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(kavrolen::app::kNoDisplayMessage, stderr);
        std::_Exit(kavrolen::app::kNoWindowExitCode);
    }
    heldMessages.emplace_back(type, text);
}

// --help and --version: the text on standard output, and an error when it
// cannot be written whole.
int printInformation(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kavrolen: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return 1;
    }
    return kavrolen::app::kInformationExitCode;
}

int runProgram(int argc, char** argv) {
    using namespace kavrolen::app;
    const WindowCommandLine line = parseWindowCommandLine(argc, argv);
    switch (line.action) {
        case WindowCommandLine::Action::Version:
            return printInformation(std::string("kavrolen ") + kavrolen::version::kText + "\n");
        case WindowCommandLine::Action::Help:
            return printInformation(windowHelp());
        case WindowCommandLine::Action::UsageError:
            std::cerr << "kavrolen: " << line.error << '\n' << windowUsage();
            return kUsageExitCode;
        case WindowCommandLine::Action::ExitAll: {
            QCoreApplication application(argc, argv);
            return runExitAllCommand(std::cerr);
        }
        case WindowCommandLine::Action::Run:
            break;
    }
    const EnvironmentLookup environment = [](const char* name) { return std::getenv(name); };
    if (!windowPlatformNamed(environment, line)) {
        std::fputs(kNoDisplayMessage, stderr);
        return kNoWindowExitCode;
    }

    const QtMessageHandler previousHandler = qInstallMessageHandler(holdStartupMessages);
    QApplication application(argc, argv);
    qInstallMessageHandler(previousHandler);
    for (const auto& [type, text] : heldMessages) {
        qt_message_output(type, QMessageLogContext(), text);
    }
    heldMessages.clear();
    installTranslations();

    const BackendSelection selection = chooseWindowBackend(line.stack, environment);
    if (!selection.note.empty()) {
        std::cerr << selection.note << '\n';
    }
    Kavrolen_AppController controller(selection.backend, selection.origin);
    controller.enumerate();
    std::string notice;
    if (selection.limitedAccessNotice) {
        notice = selection.limitedAccessNotice();
        if (!notice.empty()) {
            std::cerr << "kavrolen: " << notice << '\n';
        }
    }
    return runMainWindow(controller, std::cerr, QString::fromStdString(notice));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return runProgram(argc, argv);
    } catch (const std::exception& e) {
        // A last resort: a fault of the program ends it with a message, never
        // with an abort and a core dump.
        std::cerr << "kavrolen: internal error: " << e.what() << '\n';
        return 1;
    } catch (...) {
        std::cerr << "kavrolen: internal error\n";
        return 1;
    }
}
