// SPDX-License-Identifier: Apache-2.0
// The window as the program runs it (the same start-up, exit-request socket
// and event loop), with one device of the stack that KAVROLEN_SIMULATE names
// chosen at once, as the user would choose it. For the screenshot of the
// documentation, the window test under Xvfb and the start-up benchmark.
//
//   kavrolen_screenshot [--entry N] [--extended] [--field NAME] [--screenshot OUT.png]
//                       [--stay] [QT-OPTION...]
//
// --extended shows the extended report (View / Extended report); --field puts
// the pane's cursor on the first row of that field, which links it with its
// dump bytes and names it in the status bar; Qt's own
// options are Qt's (-qwindowgeometry 800x600 opens the window at that size).
// Once the report of entry N (1 by default) has been painted it writes on
// standard output:
//   report-painted NS      CLOCK_MONOTONIC in nanoseconds at that moment
//   status TEXT            the status bar's pane
//   title TEXT             the window's title
//   screenshot OUT.png     the window as the display shows it (with --screenshot)
// and then closes the window, or with --stay waits for it to be closed
// (kavrolen -exitall). The exit code is the program's: 1 after a normal run.
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "app/app_controller.h"
#include "app/app_run.h"
#include "app/backend_choice.h"
#include "app/main_frame.h"
#include "app/main_view.h"

namespace {

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Waits for the first paint of the report pane after the report was put in.
class FirstPaint : public QObject {
public:
    FirstPaint(kavrolen::app::MainFrame& frame, QString screenshot, bool stay)
        : frame_(frame), screenshot_(std::move(screenshot)), stay_(stay) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            painted_ = monotonicNanoseconds();
            // After this paint has been drawn and shown.
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void report() {
        if (!said_) {
            said_ = true;
            std::printf("report-painted %lld\n", painted_);
            std::printf("status %s\n", qPrintable(frame_.statusText()));
            std::printf("title %s\n", qPrintable(frame_.windowTitle()));
            std::fflush(stdout);
        }
        if (!screenshot_.isEmpty() && !settled_) {
            // A size given by -qwindowgeometry comes after the first paint,
            // and with it the layout of the dock: let it be drawn first, on
            // top of the other window of the test.
            settled_ = true;
            frame_.raise();
            QTimer::singleShot(300, this, [this] { report(); });
            return;
        }
        if (!screenshot_.isEmpty()) {
            // On a real display, what the display shows of the window; on
            // the offscreen platform, the window drawn anew.
            QPixmap shot;
            if (QGuiApplication::platformName() != QLatin1String("offscreen") &&
                frame_.screen() != nullptr) {
                // The server may show the window a moment after it was first
                // painted (mapped late, painted again on its exposure): until
                // then it has no picture to give.
                const bool shown =
                    frame_.windowHandle() != nullptr && frame_.windowHandle()->isExposed();
                if (shown) {
                    shot = frame_.screen()->grabWindow(frame_.winId());
                }
                if ((!shown || blank(shot)) && ++tries_ < 200) {
                    QTimer::singleShot(25, this, [this] { report(); });
                    return;
                }
            }
            if (shot.isNull()) {
                shot = frame_.grab();
            }
            if (!shot.save(screenshot_, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(screenshot_));
                std::exit(3);
            }
            std::printf("screenshot %s\n", qPrintable(screenshot_));
        }
        std::fflush(stdout);
        if (!stay_) {
            frame_.exitCommand();
        }
    }

    // One colour all over: nothing drawn yet.
    static bool blank(const QPixmap& shot) {
        const QImage image = shot.toImage();
        if (image.isNull()) {
            return true;
        }
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) {
                if (image.pixel(x, y) != first) {
                    return false;
                }
            }
        }
        return true;
    }

    kavrolen::app::MainFrame& frame_;
    QString screenshot_;
    bool stay_;
    bool seen_ = false;
    bool said_ = false;
    bool settled_ = false;
    int tries_ = 0;
    long long painted_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace kavrolen::app;
    QApplication application(argc, argv);
    int entry = 1;
    QString screenshot;
    bool stay = false;
    bool extended = false;
    QString field;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--entry") == 0 && i + 1 < argc) {
            entry = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--stay") == 0) {
            stay = true;
        } else if (std::strcmp(argv[i], "--extended") == 0) {
            extended = true;
        } else if (std::strcmp(argv[i], "--field") == 0 && i + 1 < argc) {
            field = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: kavrolen_screenshot [--entry N] [--extended] [--field NAME] "
                         "[--screenshot OUT.png] [--stay] [QT-OPTION...]\n");
            return 2;
        }
    }
    installTranslations();

    const BackendSelection selection = chooseBackendFromEnvironment();
    if (!selection.note.empty()) {
        std::fprintf(stderr, "%s\n", selection.note.c_str());
        return 4;
    }
    Kavrolen_AppController controller(selection.backend, selection.origin);
    controller.enumerate();

    std::unique_ptr<FirstPaint> watch;
    int chosen = -1;
    const int code = runMainWindow(controller, std::cerr, QString(), [&](MainFrame& frame) {
        MainView& view = *frame.view();
        if (entry < 1 || entry >= view.deviceCombo()->count()) {
            std::fprintf(stderr, "the device list has no entry %d\n", entry);
            frame.exitCommand();
            return;
        }
        watch = std::make_unique<FirstPaint>(frame, screenshot, stay);
        if (extended) {
            frame.extendedReportAction()->setChecked(true);
        }
        view.deviceCombo()->setCurrentIndex(entry);
        emit view.deviceCombo()->activated(entry);
        for (const FieldLink& link : view.fieldLinks().links()) {
            if (!field.isEmpty() && QString::fromStdU16String(link.field->name) == field) {
                QTextCursor cursor = view.dumpEdit()->textCursor();
                cursor.setPosition(static_cast<int>(link.row.begin));
                view.dumpEdit()->setTextCursor(cursor);
                view.dumpEdit()->centerCursor();
                break;
            }
        }
        view.dumpEdit()->viewport()->installEventFilter(watch.get());
        chosen = entry;
    });
    return chosen < 0 ? 5 : code;
}
