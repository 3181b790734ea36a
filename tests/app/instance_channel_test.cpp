// SPDX-License-Identifier: Apache-2.0
// The exit-request socket against a hostile peer of the same user: garbage,
// lines that only end in "exit", huge lines, bytes that come slowly, idle
// connections by the hundred, and accept() failing for want of descriptors.
// A window acts on exactly one request, "exit\n", alone on its connection;
// whatever else arrives is ignored and the connection closed, and the window
// stays reachable throughout.
#include "app/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <vector>

using namespace kavrolen::app;

namespace {

// A connection to the listener, made without blocking: the listener runs in
// this thread and accepts only while the event loop runs.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), native.size() + 1);
    QElapsedTimer timer;
    timer.start();
    while (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // A full backlog: let the listener accept, then try again.
        if (errno != EAGAIN || timer.elapsed() > 5000) {
            ::close(fd);
            return -1;
        }
        QTest::qWait(5);
    }
    return fd;
}

void send(int fd, const QByteArray& bytes) {
    // A peer that is cut off gets EPIPE; that is what is being tested.
    (void)!::send(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()),
                  MSG_NOSIGNAL | MSG_DONTWAIT);
}

// True when the listener has closed the connection (end of file), while the
// event loop runs for at most `withinMs`.
bool closedByListener(int fd, int withinMs) {
    QElapsedTimer timer;
    timer.start();
    do {
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            return true;
        }
        QTest::qWait(10);
    } while (timer.elapsed() < withinMs);
    return false;
}

}  // namespace

class InstanceChannelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void requests_data();
    void requests();
    void aSlowPeerIsCutOff();
    void manyIdleConnections();
    void acceptFailureKeepsListening();

private:
    std::unique_ptr<QTemporaryDir> directory_;
    std::unique_ptr<InstanceListener> listener_;
    std::unique_ptr<QSignalSpy> exits_;
};

void InstanceChannelTest::init() {
    directory_ = std::make_unique<QTemporaryDir>();
    QVERIFY(directory_->isValid());
    listener_ = std::make_unique<InstanceListener>();
    QCOMPARE(listener_->start(directory_->path()), QString());
    exits_ = std::make_unique<QSignalSpy>(listener_.get(), &InstanceListener::exitRequested);
}

void InstanceChannelTest::cleanup() {
    exits_.reset();
    listener_.reset();
    directory_.reset();
}

void InstanceChannelTest::requests_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<bool>("exits");
    QTest::newRow("exit") << QList<QByteArray>{"exit\n"} << 0 << true;
    QTest::newRow("exit, a byte at a time")
        << QList<QByteArray>{"e", "x", "i", "t", "\n"} << 100 << true;
    QTest::newRow("64 bytes, then exit")
        << QList<QByteArray>{QByteArray(64, 'A') + "exit\n"} << 0 << false;
    QTest::newRow("64 bytes, then exit, apart")
        << QList<QByteArray>{QByteArray(64, 'A'), "exit\n"} << 50 << false;
    QTest::newRow("a line before it") << QList<QByteArray>{"hello\nexit\n"} << 0 << false;
    QTest::newRow("garbage") << QList<QByteArray>{"\x01\xff garbage\n"} << 0 << false;
    QTest::newRow("exit with CR LF") << QList<QByteArray>{"exit\r\n"} << 0 << false;
    QTest::newRow("exit with a NUL") << QList<QByteArray>{QByteArray("exit\0\n", 6)} << 0 << false;
    QTest::newRow("exit without its line break") << QList<QByteArray>{"exit"} << 0 << false;
    QTest::newRow("a line of a megabyte")
        << QList<QByteArray>{QByteArray(1 << 20, 'x') + "\nexit\n"} << 0 << false;
}

void InstanceChannelTest::requests() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, pauseMs);
    QFETCH(bool, exits);
    const int fd = connectTo(listener_->socketPath());
    QVERIFY(fd >= 0);
    for (const QByteArray& piece : pieces) {
        send(fd, piece);
        QTest::qWait(pauseMs);
    }
    // The peer says no more; a line without its line break is no request.
    ::shutdown(fd, SHUT_WR);
    // Whatever it was, the listener closes the connection, well before its
    // deadline for a whole line.
    QVERIFY(closedByListener(fd, 1000));
    ::close(fd);
    QTest::qWait(50);
    QCOMPARE(exits_->count(), exits ? 1 : 0);
    // The window is still there for the next request.
    QVERIFY(QFileInfo::exists(listener_->socketPath()));
    const int next = connectTo(listener_->socketPath());
    send(next, "exit\n");
    QTRY_COMPARE(exits_->count(), exits ? 2 : 1);
    ::close(next);
}

void InstanceChannelTest::aSlowPeerIsCutOff() {
    // One byte at a time, never reaching the end of the line: the connection
    // ends at the deadline, however often a byte comes.
    const int fd = connectTo(listener_->socketPath());
    QVERIFY(fd >= 0);
    QElapsedTimer timer;
    timer.start();
    bool closed = false;
    while (!closed && timer.elapsed() < kRequestDeadline.count() + 2000) {
        send(fd, "e");
        closed = closedByListener(fd, 200);
    }
    QVERIFY(closed);
    QVERIFY2(timer.elapsed() >= kRequestDeadline.count() - 100,
             qPrintable(QString("after %1 ms").arg(timer.elapsed())));
    ::close(fd);
    QCOMPARE(exits_->count(), 0);
}

void InstanceChannelTest::manyIdleConnections() {
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        const int fd = connectTo(listener_->socketPath());
        QVERIFY(fd >= 0);
        idle.push_back(fd);
    }
    QTest::qWait(200);
    // At most a few are held; the rest were closed at once.
    int open = 0;
    for (int fd : idle) {
        open += closedByListener(fd, 0) ? 0 : 1;
    }
    QVERIFY2(open <= kMaxRequestConnections, qPrintable(QString("%1 held").arg(open)));
    // Past the deadline every idle one is gone, and a request goes through.
    QTest::qWait(int(kRequestDeadline.count()) + 200);
    for (int fd : idle) {
        QVERIFY(closedByListener(fd, 0));
        ::close(fd);
    }
    const int fd = connectTo(listener_->socketPath());
    send(fd, "exit\n");
    QTRY_COMPARE(exits_->count(), 1);
    ::close(fd);
}

void InstanceChannelTest::acceptFailureKeepsListening() {
    // Room for exactly one more descriptor (the limit bounds their numbers):
    // the client's socket takes it, so the listener's accept() fails with
    // EMFILE.
    rlimit previous{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    rlimit tight = previous;
    const int lowestFree = ::dup(0);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    tight.rlim_cur = static_cast<rlim_t>(lowestFree + 1);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int fd = connectTo(listener_->socketPath());
    QTest::qWait(300);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &previous), 0);
    QVERIFY(fd >= 0);
    // The listener is still there and takes the waiting connection once it can.
    QVERIFY(QFileInfo::exists(listener_->socketPath()));
    send(fd, "exit\n");
    QTRY_COMPARE(exits_->count(), 1);
    ::close(fd);
    const int next = connectTo(listener_->socketPath());
    QVERIFY(next >= 0);
    send(next, "exit\n");
    QTRY_COMPARE(exits_->count(), 2);
    ::close(next);
}

QTEST_GUILESS_MAIN(InstanceChannelTest)
#include "instance_channel_test.moc"
