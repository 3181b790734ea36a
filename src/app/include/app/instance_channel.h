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
// A request is one line, "exit\n", alone on a fresh connection. The window
// treats it as its Exit command; anything else is ignored and the connection
// closed. No answer is sent: the asking process sees that the window has gone
// when its socket file has gone (or nobody listens on it and its process has
// ended), and counts a window whose socket is there but cannot be reached as
// one that has not closed.
#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <chrono>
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
// The longest line a window reads; a connection that sends more without a
// line break is closed.
inline constexpr int kLongestRequestLine = 64;
// How long a connection may take to send its line, from the moment it is
// accepted, however slowly its bytes come.
inline constexpr std::chrono::milliseconds kRequestDeadline{2000};
// The most connections a window serves at once; more are closed at once.
inline constexpr int kMaxRequestConnections = 8;

// Listens for exit requests on the window's own socket. It serves at most
// kMaxRequestConnections connections at once, each for at most
// kRequestDeadline, and reads one line of at most kLongestRequestLine bytes
// from each; then the connection is closed. It keeps listening whatever a peer
// does, also when accepting fails for want of descriptors (it tries again a
// moment later).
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
    class Connection;
    void acceptConnections();
    void closed(Connection* connection);

    int listenFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* resume_ = nullptr;
    QString socketPath_;
    int connections_ = 0;
};

// Finds the instances through their sockets in one instance directory, in the
// order of the socket names. A socket that refuses the connection and whose
// process is gone (or is a later process with the same pid) is stale: it is
// removed and the search goes on. A socket whose process still runs but that
// cannot be reached (it refuses, or does not answer within a second) is an
// instance all the same: it has not closed, and the exit-all procedure asks it
// again until it gives up.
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
