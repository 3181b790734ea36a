// SPDX-License-Identifier: Apache-2.0
#include "app/instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

namespace kavrolen::app {
namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr qint64 kLongestRequestLine = 64;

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

InstanceListener::InstanceListener(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, &InstanceListener::acceptConnections);
}

InstanceListener::~InstanceListener() {
    // Closing the server removes its socket file.
    server_.close();
}

QString InstanceListener::start(const QString& directory) {
    const QString name = QStringLiteral("instance-%1-%2.sock")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QString path = directory + QLatin1Char('/') + name;
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) {
        return QStringLiteral("cannot listen on %1: %2").arg(path, server_.errorString());
    }
    socketPath_ = path;
    return {};
}

void InstanceListener::acceptConnections() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<unsigned> uid = peerUid(socket->socketDescriptor());
        // Where the platform cannot tell the peer, the folder's mode is what
        // keeps other users out.
        if (uid && *uid != ::getuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        if (socket->bytesAvailable() > 0) {
            readRequest(socket);
        }
    }
}

void InstanceListener::readRequest(QLocalSocket* socket) {
    bool exit = false;
    while (socket->canReadLine()) {
        if (socket->readLine(kLongestRequestLine + 1) == kExitRequestLine) {
            exit = true;
        }
    }
    if (socket->bytesAvailable() > kLongestRequestLine) {
        socket->abort();
    }
    if (exit) {
        emit exitRequested();
    }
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
        // A socket left by an instance that died. One whose process still
        // runs may be an instance that is just starting to listen: keep it.
        if (nobodyListens && !processAlive(pidFromSocketName(name))) {
            QFile::remove(path);
        }
    }
    return std::nullopt;
}

void SocketInstanceFinder::postExit(const std::string& instance) {
    if (!held_ || heldName_ != instance) {
        return;
    }
    held_->write(kExitRequestLine);
    held_->waitForBytesWritten(kConnectTimeoutMs);
    held_->disconnectFromServer();
    held_.reset();
    heldName_.clear();
}

}  // namespace kavrolen::app
