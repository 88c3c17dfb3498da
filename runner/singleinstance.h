#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;

namespace vesk {

// Keeps one running instance per user. A second launch forwards "reopen" and
// its link to the first over a user-private local socket, then exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);

    static QString defaultSocketPath();

    // True when another instance took the message; this process should exit.
    bool forwardToRunning(const QString &link);
    // Starts listening for later launches; false (with a log line) when the path cannot be used.
    bool listen();

Q_SIGNALS:
    void reopenRequested();
    void linkReceived(const QString &link);

private:
    void onConnection();
    QString m_path;
    QPointer<QLocalServer> m_server;
};

} // namespace vesk
