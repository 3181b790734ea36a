// SPDX-License-Identifier: Apache-2.0
// Makes the screenshot of the window for the documentation: the window over
// the stack that KAVROLEN_SIMULATE names, with one device's report shown,
// grabbed into a PNG file. Run it on the offscreen platform
// (scripts/screenshot does).
//
//   kavrolen_screenshot OUT.png [ENTRY]     ENTRY of the device list, 1 by default
#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "app/app_controller.h"
#include "app/backend_choice.h"
#include "app/main_frame.h"
#include "app/main_view.h"

int main(int argc, char** argv) {
    using namespace kavrolen::app;
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kavrolen_screenshot OUT.png [ENTRY]\n");
        return 2;
    }
    const int entry = argc > 2 ? std::atoi(argv[2]) : 1;

    const BackendSelection selection = chooseBackendFromEnvironment();
    if (!selection.note.empty()) {
        std::fprintf(stderr, "%s\n", selection.note.c_str());
        return 1;
    }
    Kavrolen_AppController controller(selection.backend);
    controller.enumerate();

    UiHooks hooks;
    hooks.message = [](QWidget*, QMessageBox::Icon, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };
    MainFrame frame(controller, hooks);
    frame.show();
    MainView& view = *frame.view();
    if (entry >= view.deviceCombo()->count()) {
        std::fprintf(stderr, "the device list has no entry %d\n", entry);
        return 1;
    }
    view.deviceCombo()->setCurrentIndex(entry);
    emit view.deviceCombo()->activated(entry);
    QApplication::processEvents();

    if (!frame.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
