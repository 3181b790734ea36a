// SPDX-License-Identifier: Apache-2.0
// Real processes: windows started from the built program are closed by
// "kavrolen -exitall"; a process that ignores the requests makes it give up;
// without a display the program points to kavrolen-cli, or gives its version.
// Every process gets a runtime directory of its own, so no window of the
// user's session is reached.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "app/exit_all.h"
#include "base/build_info.h"

namespace {

constexpr int kStartTimeoutMs = 20000;

}  // namespace

class ExitAllProcessTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void closesEveryWindow();
    void givesUpOnWindowThatStays();
    void closesAWindowHeldByIdleConnections();
    void noDisplayPointsToCli();
    void versionWithoutDisplay();

private:
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments = {});
    int socketCount() const;
    // Runs "kavrolen -exitall" to its end; returns its exit code.
    int runExitAll(QString* errors = nullptr, qint64* elapsedMs = nullptr);

    std::unique_ptr<QTemporaryDir> runtime_;
    QProcessEnvironment environment_;
    std::vector<std::unique_ptr<QProcess>> started_;
};

void ExitAllProcessTest::init() {
    runtime_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("XDG_RUNTIME_DIR", runtime_->path());
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    environment_.insert("KAVROLEN_SIMULATE", "demo");
}

void ExitAllProcessTest::cleanup() {
    for (auto& process : started_) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    started_.clear();
}

std::unique_ptr<QProcess> ExitAllProcessTest::start(const QString& program,
                                                    const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment_);
    process->start(program, arguments);
    return process;
}

int ExitAllProcessTest::socketCount() const {
    return QDir(runtime_->filePath("kavrolen"))
        .entryList({"instance-*.sock"}, QDir::System | QDir::Files)
        .size();
}

int ExitAllProcessTest::runExitAll(QString* errors, qint64* elapsedMs) {
    QElapsedTimer timer;
    timer.start();
    auto process = start(KAVROLEN_BINARY, {"-exitall"});
    if (!process->waitForFinished(60000)) {
        process->kill();
        process->waitForFinished();
        return -1;
    }
    if (errors != nullptr) {
        *errors = QString::fromLocal8Bit(process->readAllStandardError());
    }
    if (elapsedMs != nullptr) {
        *elapsedMs = timer.elapsed();
    }
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
}

void ExitAllProcessTest::closesEveryWindow() {
    started_.push_back(start(KAVROLEN_BINARY));
    started_.push_back(start(KAVROLEN_BINARY));
    QTRY_COMPARE_WITH_TIMEOUT(socketCount(), 2, kStartTimeoutMs);

    QCOMPARE(runExitAll(), 0);
    for (auto& window : started_) {
        QVERIFY(window->waitForFinished(10000));
        QCOMPARE(window->exitStatus(), QProcess::NormalExit);
        QCOMPARE(window->exitCode(), 1);
    }
    // Each window took its socket with it.
    QCOMPARE(socketCount(), 0);
    // With no window left, the command ends at once.
    qint64 elapsed = 0;
    QCOMPARE(runExitAll(nullptr, &elapsed), 0);
    QVERIFY2(elapsed < 400, qPrintable(QString("took %1 ms").arg(elapsed)));
}

void ExitAllProcessTest::givesUpOnWindowThatStays() {
    started_.push_back(start(KAVROLEN_IGNORING_INSTANCE));
    QProcess& stays = *started_.back();
    QVERIFY(stays.waitForReadyRead(kStartTimeoutMs));
    QCOMPARE(stays.readLine(), QByteArray("ready\n"));

    QString errors;
    qint64 elapsed = 0;
    const int code = runExitAll(&errors, &elapsed);
    // The process returns 0xAAAA0001; a wait status keeps its low 8 bits.
    QCOMPARE(code, int(kavrolen::app::kExitAllGaveUp & 0xFF));
    QVERIFY2(errors.contains("did not close after 21 requests"), qPrintable(errors));
    // 21 requests with a 500 ms pause after each.
    QVERIFY2(elapsed >= 21 * 500 - 100, qPrintable(QString("took %1 ms").arg(elapsed)));

    stays.closeWriteChannel();
    QVERIFY(stays.waitForFinished(10000));
    QCOMPARE(stays.readAll().trimmed(), QByteArray("requests 21"));
}

// A peer of the same user holds hundreds of idle connections to a window that
// may open few descriptors. (The window's accept() failed, its listener closed
// and took its socket with it: the window ran on unreachable while -exitall
// found nothing and said every window had closed.)
void ExitAllProcessTest::closesAWindowHeldByIdleConnections() {
    auto window = std::make_unique<QProcess>();
    window->setProcessEnvironment(environment_);
    window->setChildProcessModifier([] {
        const rlimit few{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    window->start(KAVROLEN_BINARY);
    started_.push_back(std::move(window));
    QTRY_COMPARE_WITH_TIMEOUT(socketCount(), 1, kStartTimeoutMs);
    const QDir instances(runtime_->filePath("kavrolen"));
    const QByteArray path = QFile::encodeName(instances.filePath(
        instances.entryList({"instance-*.sock"}, QDir::System | QDir::Files).first()));

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size() + 1);
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            continue;  // the socket went away: the fault this test is about
        }
        idle.push_back(fd);
    }
    const auto closeIdle = qScopeGuard([&] {
        for (int fd : idle) {
            ::close(fd);
        }
    });

    QCOMPARE(runExitAll(), 0);
    QProcess& closing = *started_.back();
    QVERIFY(closing.waitForFinished(10000));
    QCOMPARE(closing.exitCode(), 1);
}

void ExitAllProcessTest::noDisplayPointsToCli() {
    environment_.remove("QT_QPA_PLATFORM");
    environment_.remove("DISPLAY");
    environment_.remove("WAYLAND_DISPLAY");
    auto process = start(KAVROLEN_BINARY);
    QVERIFY(process->waitForFinished(20000));
    QCOMPARE(process->exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
    QCOMPARE(errors.count('\n'), 1);
    QVERIFY2(errors.contains("kavrolen-cli"), qPrintable(errors));
    QCOMPARE(socketCount(), 0);
}

void ExitAllProcessTest::versionWithoutDisplay() {
    environment_.remove("QT_QPA_PLATFORM");
    environment_.remove("DISPLAY");
    environment_.remove("WAYLAND_DISPLAY");
    auto version = start(KAVROLEN_BINARY, {"--version"});
    QVERIFY(version->waitForFinished(20000));
    QCOMPARE(version->exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(version->readAllStandardOutput()),
             QString("kavrolen ") + kavrolen::version::kText + "\n");
    QCOMPARE(version->readAllStandardError(), QByteArray());

    // Only the whole command line is the option: anything more is a normal
    // run, which here has no display to show its window on.
    auto run = start(KAVROLEN_BINARY, {"--version", "x"});
    QVERIFY(run->waitForFinished(20000));
    QCOMPARE(run->readAllStandardOutput(), QByteArray());
    QVERIFY(QString::fromLocal8Bit(run->readAllStandardError()).contains("kavrolen-cli"));
}

QTEST_GUILESS_MAIN(ExitAllProcessTest)
#include "exit_all_process_test.moc"
