// SPDX-License-Identifier: Apache-2.0
#include "app/instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kavrolen::app {
namespace {

constexpr int kConnectTimeoutMs = 1000;
// After accept() failed (no descriptor left, no memory), the listener waits
// this long before it accepts again, instead of spinning.
constexpr int kAcceptRetryMs = 100;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The pid in "instance-<pid>-<token>.sock", or 0.
qint64 pidFromSocketName(const QString& name) {
    const QStringList parts = name.split(QLatin1Char('-'));
    if (parts.size() < 3) {
        return 0;
    }
    bool ok = false;
    const qint64 pid = parts[1].toLongLong(&ok);
    return ok ? pid : 0;
}

bool processAlive(qint64 pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool isSocketFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// When the process `pid` started, in seconds since the epoch (from
// /proc/PID/stat and the boot time in /proc/stat); 0 when that cannot be told.
long long processStartTime(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile boot(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !boot.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The fields after the command name, which is in parentheses and may hold
    // blanks; the start time is the 22nd field of the line, the 20th of these.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    bool ticksOk = false;
    const long long ticks = fields.size() > 19 ? fields[19].toLongLong(&ticksOk) : 0;
    long long bootTime = 0;
    for (const QByteArray& entry : boot.readAll().split('\n')) {
        if (entry.startsWith("btime ")) {
            bootTime = entry.mid(6).trimmed().toLongLong();
        }
    }
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ticksOk || bootTime == 0 || perSecond <= 0) {
        return 0;
    }
    return bootTime + ticks / perSecond;
}

// True when the socket file was left by a process that has ended: the pid in
// its name is not running, or runs a process that started after the socket
// was made (the pid was handed out again).
bool ownerHasEnded(const QString& path, const QString& name) {
    const qint64 pid = pidFromSocketName(name);
    if (!processAlive(pid)) {
        return true;
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return true;
    }
    const long long started = processStartTime(pid);
    // A second of slack: the start time is counted in clock ticks since boot.
    return started != 0 && started > static_cast<long long>(st.st_mtime) + 1;
}

}  // namespace

QString instanceDirectoryPath(const QString& xdgRuntimeDir, unsigned uid) {
    if (!xdgRuntimeDir.isEmpty() && QDir::isAbsolutePath(xdgRuntimeDir)) {
        return QDir::cleanPath(xdgRuntimeDir) + QStringLiteral("/kavrolen");
    }
    return QStringLiteral("/tmp/kavrolen-%1").arg(uid);
}

QString instanceDirectoryPath() {
    return instanceDirectoryPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), ::getuid());
}

QString prepareInstanceDirectory(const QString& path, bool create, bool* exists) {
    if (exists) {
        *exists = false;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT) {
            return QStringLiteral("cannot examine the folder %1: %2")
                .arg(path, systemReason(errno));
        }
        if (!create) {
            return {};
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            return QStringLiteral("cannot create the folder %1: %2").arg(path, systemReason(errno));
        }
        if (::lstat(native.constData(), &st) != 0) {
            return QStringLiteral("cannot examine the folder %1: %2")
                .arg(path, systemReason(errno));
        }
    }
    // lstat does not follow a symbolic link, so a link to a directory fails
    // here as well: a link could lead anywhere.
    if (!S_ISDIR(st.st_mode)) {
        return QStringLiteral("refusing %1: it is not a folder").arg(path);
    }
    if (st.st_uid != ::getuid()) {
        return QStringLiteral("refusing the folder %1: it belongs to another user").arg(path);
    }
    if ((st.st_mode & 077) != 0) {
        return QStringLiteral("refusing the folder %1: other users have access to it (mode %2)")
            .arg(path)
            .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    }
    if (exists) {
        *exists = true;
    }
    return {};
}

std::optional<unsigned> peerUid(qintptr socketDescriptor) {
#ifdef SO_PEERCRED
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (socketDescriptor >= 0 && ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET,
                                              SO_PEERCRED, &cred, &length) == 0) {
        return static_cast<unsigned>(cred.uid);
    }
#else
    (void)socketDescriptor;
#endif
    return std::nullopt;
}

// One accepted connection: it reads a single line and ends, at the latest at
// the request deadline.
class InstanceListener::Connection : public QObject {
public:
    Connection(int fd, InstanceListener* listener)
        : QObject(listener), fd_(fd), listener_(listener), notifier_(fd, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { finish(false); });
        deadline_.start(kRequestDeadline);
    }
    ~Connection() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    void read() {
        char buffer[kLongestRequestLine + 1];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                line_.append(buffer, n);
                const qsizetype end = line_.indexOf('\n');
                if (end >= 0) {
                    finish(line_.left(end + 1) == kExitRequestLine);
                    return;
                }
                if (line_.size() > kLongestRequestLine) {
                    finish(false);
                    return;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            // The end of the stream or an error: a line without its line
            // break is no request.
            finish(false);
            return;
        }
    }

private:
    void finish(bool exit) {
        if (fd_ < 0) {
            return;
        }
        notifier_.setEnabled(false);
        deadline_.stop();
        ::close(fd_);
        fd_ = -1;
        listener_->closed(this);
        if (exit) {
            emit listener_->exitRequested();
        }
    }

    int fd_;
    InstanceListener* listener_;
    QSocketNotifier notifier_;
    QTimer deadline_;
    QByteArray line_;
};

InstanceListener::InstanceListener(QObject* parent) : QObject(parent) {}

InstanceListener::~InstanceListener() {
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(QFile::encodeName(socketPath_).constData());
    }
}

QString InstanceListener::start(const QString& directory) {
    const QString name = QStringLiteral("instance-%1-%2.sock")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QString path = directory + QLatin1Char('/') + name;
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        return QStringLiteral("cannot listen on %1: the path is too long").arg(path);
    }
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return QStringLiteral("cannot listen on %1: %2").arg(path, systemReason(errno));
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(native.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(native.constData());
        return QStringLiteral("cannot listen on %1: %2").arg(path, systemReason(error));
    }
    listenFd_ = fd;
    socketPath_ = path;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InstanceListener::acceptConnections);
    resume_ = new QTimer(this);
    resume_->setSingleShot(true);
    connect(resume_, &QTimer::timeout, this, [this] {
        notifier_->setEnabled(true);
        acceptConnections();
    });
    return {};
}

void InstanceListener::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // No descriptor or memory left: the listener stays, and the
                // waiting connection is taken a moment later.
                notifier_->setEnabled(false);
                resume_->start(kAcceptRetryMs);
            }
            return;
        }
        const std::optional<unsigned> uid = peerUid(fd);
        // Where the platform cannot tell the peer, the folder's mode is what
        // keeps other users out.
        if ((uid && *uid != ::getuid()) || connections_ >= kMaxRequestConnections) {
            ::close(fd);
            continue;
        }
        ++connections_;
        auto* connection = new Connection(fd, this);
        connection->read();
    }
}

void InstanceListener::closed(Connection* connection) {
    --connections_;
    connection->deleteLater();
}

SocketInstanceFinder::SocketInstanceFinder(QString directory) : directory_(std::move(directory)) {}

SocketInstanceFinder::~SocketInstanceFinder() = default;

std::optional<std::string> SocketInstanceFinder::findInstance() {
    held_.reset();
    heldName_.clear();
    const QDir dir(directory_);
    const QStringList names =
        dir.entryList({QStringLiteral("instance-*.sock")},
                      QDir::System | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (!isSocketFile(path)) {
            continue;
        }
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        if (socket->waitForConnected(kConnectTimeoutMs)) {
            const std::optional<unsigned> uid = peerUid(socket->socketDescriptor());
            if (uid && *uid != ::getuid()) {
                continue;
            }
            held_ = std::move(socket);
            heldName_ = name.toStdString();
            return heldName_;
        }
        const QLocalSocket::LocalSocketError error = socket->error();
        const bool nobodyListens = error == QLocalSocket::ConnectionRefusedError ||
                                   error == QLocalSocket::ServerNotFoundError;
        if (nobodyListens && ownerHasEnded(path, name)) {
            // A socket left by an instance that died.
            QFile::remove(path);
            continue;
        }
        // Its process runs but does not answer (it may be just starting to
        // listen, or be flooded): it has not closed, so it is found, and asked
        // again, as long as the procedure allows.
        heldName_ = name.toStdString();
        return heldName_;
    }
    return std::nullopt;
}

void SocketInstanceFinder::postExit(const std::string& instance) {
    if (heldName_ != instance) {
        return;
    }
    if (!held_) {
        // Found without a connection: one more try.
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(QDir(directory_).filePath(QString::fromStdString(instance)));
        const bool connected = socket->waitForConnected(kConnectTimeoutMs);
        const std::optional<unsigned> uid =
            connected ? peerUid(socket->socketDescriptor()) : std::nullopt;
        if (!connected || (uid && *uid != ::getuid())) {
            heldName_.clear();
            return;
        }
        held_ = std::move(socket);
    }
    held_->write(kExitRequestLine);
    held_->waitForBytesWritten(kConnectTimeoutMs);
    held_->disconnectFromServer();
    held_.reset();
    heldName_.clear();
}

}  // namespace kavrolen::app
