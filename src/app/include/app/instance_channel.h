// SPDX-License-Identifier: Apache-2.0
// How running windows of one user are found and asked to close.
//
// Every window listens on a local socket of its own, a file named
// "instance-<pid>-<token>.sock" in the user's instance directory:
// $XDG_RUNTIME_DIR/kavrolen, or /tmp/kavrolen-<uid> when XDG_RUNTIME_DIR is
// unset. The directory must be the user's own and closed to everybody else
// (mode 0700), so only processes of the same user can reach a socket in it;
// both ends also check the peer's uid (SO_PEERCRED) on every connection.
//
// A request is one line, "exit\n", written on a fresh connection. The window
// treats it as its Exit command. No answer is sent: the asking process sees
// that the window has gone when its socket can no longer be reached.
#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "app/exit_all.h"

namespace kavrolen::app {

// Where the instance directory of the current user lives: "<runtime>/kavrolen"
// when `xdgRuntimeDir` is an absolute path, else "/tmp/kavrolen-<uid>".
QString instanceDirectoryPath(const QString& xdgRuntimeDir, unsigned uid);

// The instance directory of the current user, from the environment.
QString instanceDirectoryPath();

// Makes sure `path` is a safe instance directory: creates it with mode 0700
// when `create` and it is missing, then refuses it unless it is a real
// directory (not a symbolic link), owned by the current user and closed to
// group and others. Returns an empty text when the directory is usable, else
// the reason. `exists` (when given) tells whether the directory is there
// afterwards; a missing directory with `create` false is not an error.
QString prepareInstanceDirectory(const QString& path, bool create, bool* exists = nullptr);

// The request line a window acts on.
inline constexpr char kExitRequestLine[] = "exit\n";

// Listens for exit requests on the window's own socket.
class InstanceListener : public QObject {
    Q_OBJECT
public:
    explicit InstanceListener(QObject* parent = nullptr);
    ~InstanceListener() override;

    // Creates the socket in `directory` (prepared with
    // prepareInstanceDirectory). Returns an empty text on success, else the
    // reason.
    QString start(const QString& directory);
    // The socket file, empty before start succeeded.
    QString socketPath() const { return socketPath_; }

signals:
    // An exit request from a process of the same user arrived.
    void exitRequested();

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    QLocalServer server_;
    QString socketPath_;
};

// Finds the instances through their sockets in one instance directory, in the
// order of the socket names. A socket that refuses the connection and whose
// process is gone is stale: it is removed and the search goes on.
class SocketInstanceFinder : public InstanceFinder {
public:
    explicit SocketInstanceFinder(QString directory);
    ~SocketInstanceFinder() override;

    std::optional<std::string> findInstance() override;
    void postExit(const std::string& instance) override;

private:
    QString directory_;
    // The connection made while finding the instance; the request goes on it.
    std::unique_ptr<QLocalSocket> held_;
    std::string heldName_;
};

// The uid of the process at the other end of a connected local socket, or
// nothing when the platform cannot tell.
std::optional<unsigned> peerUid(qintptr socketDescriptor);

}  // namespace kavrolen::app
