/*
 * Passes a launch on to an instance that is already running, or makes this process the one that
 * receives such launches. forwardToRunning comes first; when it returns false, listen takes over
 * the same path. The messages are text lines, "reopen" and "link " plus the link, which
 * onConnection turns into signals.
 */
#include "runner/singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cstdio>

namespace vesk {

namespace {
// Applies to each wait in forwardToRunning separately, so the three together can block for up to
// 1500 ms.
constexpr int kConnectTimeoutMs = 500;
constexpr int kMaxLineBytes = 64 * 1024;
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent) : QObject(parent), m_path(std::move(socketPath)) {}

QString SingleInstance::defaultSocketPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + QStringLiteral("/vesk-instance");
}

bool SingleInstance::forwardToRunning(const QString &link) {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    // "reopen" goes first, so the receiver signals it before the link.
    QByteArray message = "reopen\n";
    if (!link.isEmpty()) message += "link " + link.toUtf8() + "\n";
    socket.write(message);
    socket.flush();
    // The caller exits after a true result, so the bytes have to leave before the socket is
    // destroyed.
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    // The disconnect may already be complete, and waiting on an unconnected socket is an error in
    // Qt.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

bool SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        // No instance answered, so a socket file left here is stale.
        QFileInfo info(m_path);
        // A directory at this path is left alone; the second listen then fails and reports it.
        if (info.exists() && !info.isDir()) QLocalServer::removeServer(m_path);
        if (!m_server->listen(m_path)) {
            std::fprintf(stderr, "Single-instance socket %s unavailable (%s); a second launch will start another instance\n",
                         qPrintable(m_path), qPrintable(m_server->errorString()));
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

void SingleInstance::onConnection() {
    // One signal can stand for several waiting connections, so the queue is drained.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A line that has arrived in part stays buffered until a later readyRead completes it.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine().trimmed();
                if (line == "reopen") emit reopenRequested();
                else if (line.startsWith("link ")) emit linkReceived(QString::fromUtf8(line.mid(5)));
            }
            // Complete lines are gone by now, so what remains is one unfinished line; past 65536
            // bytes the connection is cut.
            if (socket->bytesAvailable() > kMaxLineBytes) socket->abort();
        });
    }
}

} // namespace vesk
