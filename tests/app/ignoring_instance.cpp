// SPDX-License-Identifier: Apache-2.0
// A stand-in for a window that never closes: it listens for exit requests
// exactly as a window does, counts them and ignores them. It prints "ready"
// once it listens, and "requests N" when its standard input is closed, then
// ends.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "app/instance_channel.h"

int main(int argc, char** argv) {
    using namespace kavrolen::app;
    QCoreApplication application(argc, argv);
    const QString directory = instanceDirectoryPath();
    QString problem = prepareInstanceDirectory(directory, true);
    InstanceListener listener;
    if (problem.isEmpty()) {
        problem = listener.start(directory);
    }
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "ignoring_instance: %s\n", qPrintable(problem));
        return 2;
    }
    int requests = 0;
    QObject::connect(&listener, &InstanceListener::exitRequested, [&] { ++requests; });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            std::printf("requests %d\n", requests);
            std::fflush(stdout);
            QCoreApplication::quit();
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
