// SPDX-License-Identifier: Apache-2.0
#include "app/app_run.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <ostream>

#include "app/app_controller.h"
#include "app/exit_all.h"
#include "app/instance_channel.h"
#include "app/main_frame.h"
#include "app/modal_dialogs.h"
#include "app/startup.h"
#include "app/ui_hooks.h"
#ifdef KAVROLEN_HAS_HOTPLUG
#include "usb/linux/hotplug/udev_hotplug_monitor.h"
#endif

namespace kavrolen::app {

int runExitAllCommand(std::ostream& err) {
    const QString directory = instanceDirectoryPath();
    bool exists = false;
    const QString problem = prepareInstanceDirectory(directory, false, &exists);
    if (!problem.isEmpty()) {
        err << "kavrolen: -exitall: " << problem.toStdString() << '\n';
        return static_cast<int>(kExitAllGaveUp);
    }
    if (!exists) {
        return static_cast<int>(kExitAllDone);
    }
    SocketInstanceFinder finder(directory);
    const std::uint32_t code = runExitAll(
        finder, [] { QThread::msleep(static_cast<unsigned long>(kExitAllPause.count())); });
    if (code == kExitAllGaveUp) {
        err << "kavrolen: -exitall: a window did not close after " << kExitAllRequestsPerInstance
            << " requests\n";
    }
    return static_cast<int>(code);
}

void installTranslations() {
    const QString program = QCoreApplication::applicationDirPath();
    for (const QString& folder :
         {program, program + QStringLiteral("/../share/kavrolen/translations")}) {
        auto* own = new QTranslator(QCoreApplication::instance());
        if (own->load(QLocale(), QStringLiteral("kavrolen"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(own);
            break;
        }
        delete own;
    }
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
}

int runMainWindow(Kavrolen_AppController& controller, std::ostream& err, const QString& notice,
                  const std::function<void(MainFrame&)>& whenShown) {
    InstanceListener listener;
    const QString directory = instanceDirectoryPath();
    QString problem = prepareInstanceDirectory(directory, true);
    if (problem.isEmpty()) {
        problem = listener.start(directory);
    }
    if (!problem.isEmpty()) {
        err << "kavrolen: -exitall cannot reach this window: " << problem.toStdString() << '\n';
    }

    MainFrame* frame = nullptr;
    bool exitRequested = false;
    // Queued: the request is acted on from the event loop, never from inside
    // the socket's own handler.
    QObject::connect(
        &listener, &InstanceListener::exitRequested, &listener,
        [&] {
            exitRequested = true;
            if (frame != nullptr) {
                frame->exitCommand();
            } else {
                // The window is still being built (its start-up message box
                // is open): end that box, and the run after it.
                closeModalDialogs();
            }
        },
        Qt::QueuedConnection);

    MainFrame window(controller, UiHooks::interactive());
    if (exitRequested) {
        return kNormalRunExitCode;
    }
    frame = &window;
#ifdef KAVROLEN_HAS_HOTPLUG
    // Only the live stack has devices that come and go.
    if (controller.origin().kind == StackOrigin::Kind::Live) {
        std::string why;
        if (auto monitor = UdevHotplugMonitor::open(why)) {
            window.watchDevices(std::move(monitor));
        } else {
            err << "kavrolen: devices plugged in or out are not seen (" << why
                << "); Refresh reads them\n";
        }
    }
#endif
    window.show();
    if (whenShown) {
        whenShown(window);
    }
    if (!notice.isEmpty()) {
        const UiHooks hooks = UiHooks::interactive();
        QTimer::singleShot(0, &window, [&window, hooks, notice] {
            hooks.message(&window, QMessageBox::Information, notice);
        });
    }
    QApplication::exec();
    frame = nullptr;
    return kNormalRunExitCode;
}

}  // namespace kavrolen::app
