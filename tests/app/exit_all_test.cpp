// SPDX-License-Identifier: Apache-2.0
// The exit-all procedure over a scripted set of windows, the command line
// rule, the instance folder's safety checks, and the socket channel between a
// listening window and the asking process.
#include "app/exit_all.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "app/instance_channel.h"
#include "app/startup.h"

using namespace kavrolen::app;

namespace {

// Windows that stay for a given number of requests (-1: never close). The
// first window in the list that is still there is the one found.
class ScriptedWindows : public InstanceFinder {
public:
    explicit ScriptedWindows(std::vector<std::pair<std::string, int>> windows)
        : windows_(std::move(windows)) {}

    std::optional<std::string> findInstance() override {
        for (const auto& [name, closesAfter] : windows_) {
            if (closesAfter < 0 || posts[name] < closesAfter) {
                return name;
            }
        }
        return std::nullopt;
    }
    void postExit(const std::string& instance) override {
        ++posts[instance];
        order.push_back(instance);
    }

    std::map<std::string, int> posts;
    std::vector<std::string> order;

private:
    std::vector<std::pair<std::string, int>> windows_;
};

// A socket file that nobody listens on, as a crashed instance leaves it.
void makeDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), native.size() + 1);
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    ::close(fd);
}

}  // namespace

class ExitAllTest : public QObject {
    Q_OBJECT
private slots:
    void procedure_data();
    void procedure();
    void commandLine_data();
    void commandLine();
    void instanceDirectoryFromEnvironment();
    void instanceDirectoryChecks();
    void requestReachesListener();
    void staleSocketIsRemoved();
};

void ExitAllTest::procedure_data() {
    QTest::addColumn<int>("firstStays");
    QTest::addColumn<int>("secondStays");
    QTest::addColumn<uint>("expected");
    QTest::addColumn<int>("firstPosts");
    QTest::addColumn<int>("secondPosts");

    QTest::newRow("no window: done at once") << 0 << 0 << uint(kExitAllDone) << 0 << 0;
    QTest::newRow("closes on the first request") << 1 << 0 << uint(kExitAllDone) << 1 << 0;
    QTest::newRow("two windows, one after the other") << 3 << 2 << uint(kExitAllDone) << 3 << 2;
    QTest::newRow("closes on the last allowed request")
        << kExitAllRequestsPerInstance << 0 << uint(kExitAllDone) << kExitAllRequestsPerInstance
        << 0;
    QTest::newRow("never closes: 21 requests, then gives up")
        << -1 << 0 << uint(kExitAllGaveUp) << kExitAllRequestsPerInstance << 0;
    QTest::newRow("second window's count starts at 0")
        << 20 << -1 << uint(kExitAllGaveUp) << 20 << kExitAllRequestsPerInstance;
}

void ExitAllTest::procedure() {
    QFETCH(int, firstStays);
    QFETCH(int, secondStays);
    std::vector<std::pair<std::string, int>> windows;
    if (firstStays != 0) {
        windows.emplace_back("first", firstStays);
    }
    if (secondStays != 0) {
        windows.emplace_back("second", secondStays);
    }
    ScriptedWindows finder(windows);
    int pauses = 0;
    const std::uint32_t result = runExitAll(finder, [&] { ++pauses; });

    QTEST(uint(result), "expected");
    QTEST(finder.posts["first"], "firstPosts");
    QTEST(finder.posts["second"], "secondPosts");
    // One pause after every request, none before the first search.
    QCOMPARE(pauses, int(finder.order.size()));
    // One window at a time: all requests to the first before any to the second.
    const auto firstOfSecond = std::find(finder.order.begin(), finder.order.end(), "second");
    QVERIFY(std::find(firstOfSecond, finder.order.end(), "first") == finder.order.end());
}

void ExitAllTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("exitAll");
    QTest::newRow("exact") << QStringList{"-exitall"} << true;
    QTest::newRow("capitals") << QStringList{"-EXITALL"} << true;
    QTest::newRow("mixed case") << QStringList{"-ExitAll"} << true;
    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("trailing blank") << QStringList{"-exitall "} << false;
    QTest::newRow("followed by a word") << QStringList{"-exitall", "now"} << false;
    QTest::newRow("after a word") << QStringList{"x", "-exitall"} << false;
    QTest::newRow("slash") << QStringList{"/exitall"} << false;
    QTest::newRow("double hyphen") << QStringList{"--exitall"} << false;
}

void ExitAllTest::commandLine() {
    QFETCH(QStringList, arguments);
    std::vector<QByteArray> storage{"kavrolen"};
    for (const QString& argument : arguments) {
        storage.push_back(argument.toUtf8());
    }
    std::vector<const char*> argv;
    for (const QByteArray& argument : storage) {
        argv.push_back(argument.constData());
    }
    argv.push_back(nullptr);
    QTEST(isExitAllCommandLine(int(storage.size()), argv.data()), "exitAll");
}

void ExitAllTest::instanceDirectoryFromEnvironment() {
    QCOMPARE(instanceDirectoryPath("/run/user/1000", 1000), QString("/run/user/1000/kavrolen"));
    QCOMPARE(instanceDirectoryPath("/run/user/1000/", 1000), QString("/run/user/1000/kavrolen"));
    QCOMPARE(instanceDirectoryPath("", 1000), QString("/tmp/kavrolen-1000"));
    // A relative value is not a runtime directory.
    QCOMPARE(instanceDirectoryPath("run", 7), QString("/tmp/kavrolen-7"));
}

void ExitAllTest::instanceDirectoryChecks() {
    QTemporaryDir base;
    QVERIFY(base.isValid());

    const QString fresh = base.filePath("fresh");
    bool exists = true;
    QVERIFY(prepareInstanceDirectory(fresh, false, &exists).isEmpty());
    QVERIFY(!exists);
    QVERIFY(!QFileInfo::exists(fresh));
    QVERIFY(prepareInstanceDirectory(fresh, true, &exists).isEmpty());
    QVERIFY(exists);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);

    const QString open = base.filePath("open");
    QVERIFY(QDir().mkdir(open));
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
    QVERIFY(prepareInstanceDirectory(open, true, &exists).contains("other users"));
    QVERIFY(!exists);

    const QString link = base.filePath("link");
    QVERIFY(QFile::link(fresh, link));
    QVERIFY(prepareInstanceDirectory(link, true, &exists).contains("not a folder"));

    const QString file = base.filePath("file");
    QFile plain(file);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(prepareInstanceDirectory(file, true).contains("not a folder"));
}

void ExitAllTest::requestReachesListener() {
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    InstanceListener listener;
    QCOMPARE(listener.start(directory.path()), QString());
    QSignalSpy requests(&listener, &InstanceListener::exitRequested);

    SocketInstanceFinder finder(directory.path());
    const std::optional<std::string> found = finder.findInstance();
    QVERIFY(found);
    QCOMPARE(QDir(directory.path()).filePath(QString::fromStdString(*found)),
             listener.socketPath());
    finder.postExit(*found);
    QTRY_COMPARE(requests.count(), 1);

    // Finding alone is no request.
    QVERIFY(finder.findInstance());
    QTest::qWait(100);
    QCOMPARE(requests.count(), 1);
}

void ExitAllTest::staleSocketIsRemoved() {
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    // pid 999999999 is beyond any pid the kernel hands out.
    const QString dead = directory.filePath("instance-999999999-00000000.sock");
    makeDeadSocket(dead);
    // This process's pid on a socket made long before it started: the pid was
    // handed out again.
    const QString reused = directory.filePath(QString("instance-%1-00000001.sock").arg(::getpid()));
    makeDeadSocket(reused);
    const timeval longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::lutimes(QFile::encodeName(reused).constData(), longAgo), 0);

    SocketInstanceFinder finder(directory.path());
    QVERIFY(!finder.findInstance());
    QVERIFY(!QFileInfo::exists(dead));
    QVERIFY(!QFileInfo::exists(reused));

    // A refusing socket whose process still runs may be an instance that is
    // about to listen, or one that cannot be reached: it has not closed. It
    // stays, and it is found (so -exitall does not report it as closed).
    const QString starting =
        directory.filePath(QString("instance-%1-00000002.sock").arg(::getpid()));
    makeDeadSocket(starting);
    const std::optional<std::string> found = finder.findInstance();
    QVERIFY(found);
    QCOMPARE(QString::fromStdString(*found), QFileInfo(starting).fileName());
    finder.postExit(*found);  // cannot be delivered; no harm done
    QVERIFY(QFileInfo::exists(starting));
}

QTEST_MAIN(ExitAllTest)
#include "exit_all_test.moc"
