// SPDX-License-Identifier: Apache-2.0
// kavrolen: the desktop window of Kavrolen.
//
//   kavrolen            shows the window
//   kavrolen -exitall   asks every running window of the user to close
//   kavrolen --version  prints the version
//
// KAVROLEN_SIMULATE=FILE (a JSON fixture) or KAVROLEN_SIMULATE=demo shows a
// simulated USB stack instead of the live one.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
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

int runProgram(int argc, char** argv) {
    using namespace kavrolen::app;
    if (isVersionCommandLine(argc, argv)) {
        std::cout << "kavrolen " << kavrolen::version::kText << '\n';
        return 0;
    }
    if (isExitAllCommandLine(argc, argv)) {
        QCoreApplication application(argc, argv);
        return runExitAllCommand(std::cerr);
    }
    if (!windowPlatformNamed([](const char* name) { return std::getenv(name); }, argc, argv)) {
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

    const BackendSelection selection = chooseBackendFromEnvironment();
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
