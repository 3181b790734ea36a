// SPDX-License-Identifier: Apache-2.0
// Real processes: windows started from the built program are closed by
// "kavrolen -exitall"; a process that ignores the requests makes it give up;
// without a display the program points to kavrolen-cli, gives its help or its
// version, or names what is wrong with its command line; the stack options
// and Qt's own options reach the window.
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
    void helpWithoutDisplay();
    void usageErrorsWithoutDisplay_data();
    void usageErrorsWithoutDisplay();
    void stackOptionsWinOverVariable();

private:
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments = {});
    int socketCount() const;
    // No display in the environment of the processes started next.
    void removeDisplay();
    // Starts the program, waits for its window, closes it with -exitall and
    // returns what it wrote on stderr; the test fails unless the run ended
    // as a normal run does (exit code 1).
    QString runWindowUntilExitAll(const QStringList& arguments);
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

void ExitAllProcessTest::removeDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment_.remove(name);
    }
}

QString ExitAllProcessTest::runWindowUntilExitAll(const QStringList& arguments) {
    started_.push_back(start(KAVROLEN_BINARY, arguments));
    QProcess& window = *started_.back();
    [&] {
        QTRY_COMPARE_WITH_TIMEOUT(socketCount(), 1, kStartTimeoutMs);
        QCOMPARE(runExitAll(), 0);
        QVERIFY(window.waitForFinished(10000));
        QCOMPARE(window.exitCode(), 1);
    }();
    return QString::fromLocal8Bit(window.readAllStandardError());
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
    removeDisplay();
    for (const QStringList& arguments : {QStringList{}, QStringList{"--demo"}}) {
        auto process = start(KAVROLEN_BINARY, arguments);
        QVERIFY(process->waitForFinished(20000));
        // No window was shown: an error, not the end of a run.
        QCOMPARE(process->exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
        QCOMPARE(errors.count('\n'), 1);
        QVERIFY2(errors.contains("kavrolen-cli"), qPrintable(errors));
        QCOMPARE(socketCount(), 0);
    }
}

void ExitAllProcessTest::versionWithoutDisplay() {
    removeDisplay();
    // Where it stands, as kavrolen-cli takes it: what follows is not read.
    for (const QStringList& arguments :
         {QStringList{"--version"}, QStringList{"--demo", "--version", "x"}}) {
        auto version = start(KAVROLEN_BINARY, arguments);
        QVERIFY(version->waitForFinished(20000));
        QCOMPARE(version->exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(version->readAllStandardOutput()),
                 QString("kavrolen ") + kavrolen::version::kText + "\n");
        QCOMPARE(version->readAllStandardError(), QByteArray());
    }
}

void ExitAllProcessTest::helpWithoutDisplay() {
    removeDisplay();
    for (const QString& option : {QString("--help"), QString("-h")}) {
        auto help = start(KAVROLEN_BINARY, {option});
        QVERIFY(help->waitForFinished(20000));
        QCOMPARE(help->exitCode(), 0);
        const QString text = QString::fromLocal8Bit(help->readAllStandardOutput());
        QVERIFY2(text.startsWith("Usage: kavrolen [--demo | --simulate FILE]"), qPrintable(text));
        for (const char* named : {"--demo", "--simulate FILE", "-exitall", "--version", "-platform",
                                  "KAVROLEN_SIMULATE", "kavrolen-cli"}) {
            QVERIFY2(text.contains(named), named);
        }
        QCOMPARE(help->readAllStandardError(), QByteArray());
    }
    QCOMPARE(socketCount(), 0);
}

void ExitAllProcessTest::usageErrorsWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "unknown option --bogus";
    QTest::newRow("after a Qt option")
        << QStringList{"-style", "fusion", "--list"} << "unknown option --list";
    QTest::newRow("a file") << QStringList{"stack.json"} << "unexpected argument stack.json";
    QTest::newRow("simulate without file") << QStringList{"--simulate"} << "--simulate needs";
    QTest::newRow("two stacks") << QStringList{"--demo", "--simulate=a.json"} << "choose one stack";
    QTest::newRow("exitall with more") << QStringList{"-exitall", "now"} << "-exitall";
}

void ExitAllProcessTest::usageErrorsWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    removeDisplay();
    auto process = start(KAVROLEN_BINARY, arguments);
    QVERIFY(process->waitForFinished(20000));
    QCOMPARE(process->exitCode(), 2);
    QCOMPARE(process->readAllStandardOutput(), QByteArray());
    const QStringList lines =
        QString::fromLocal8Bit(process->readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines[0].startsWith("kavrolen: ") && lines[0].contains(error), qPrintable(lines[0]));
    QVERIFY2(lines.size() > 1 && lines[1].startsWith("Usage: kavrolen "),
             qPrintable(lines.join('|')));
}

// --demo and --simulate reach the window through Qt's options, and win over
// KAVROLEN_SIMULATE. (--demo was read as nothing: the window showed the
// stack the variable names.)
void ExitAllProcessTest::stackOptionsWinOverVariable() {
    const QString missing = runtime_->filePath("missing.json");
    environment_.insert("KAVROLEN_SIMULATE", missing);
    // The display only on the command line, among Qt's other options.
    removeDisplay();
    const QString demoErrors =
        runWindowUntilExitAll({"-platform", "offscreen", "-style", "fusion", "--demo", "-reverse"});
    QVERIFY(!QTest::currentTestFailed());
    // The variable's file was never read.
    QVERIFY2(!demoErrors.contains(missing), qPrintable(demoErrors));

    // --simulate names the file that is read, over the variable's demo; the
    // window says it cannot be read, and goes on (its message box open until
    // -exitall closes it).
    environment_.insert("KAVROLEN_SIMULATE", "demo");
    const QString errors = runWindowUntilExitAll({"-platform", "offscreen", "--simulate", missing});
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY2(errors.contains("kavrolen: --simulate: ") && errors.contains(missing),
             qPrintable(errors));
}

QTEST_GUILESS_MAIN(ExitAllProcessTest)
#include "exit_all_process_test.moc"
