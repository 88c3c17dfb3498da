#pragma once
#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QTimer>

#include <chrono>

namespace vesk {

// The socket side of a probe connection, on whichever thread it lives:
// runs one stage at a time within its bound and reports each stage's end
// once, through stageEnded.
class ProbeSocket : public QObject {
    Q_OBJECT
public:
    ProbeSocket();
    ~ProbeSocket() override;

    void connectTo(const QString &address, quint16 port, std::chrono::milliseconds bound);
    void handshake(const QSslConfiguration &config, const QString &serverName, std::chrono::milliseconds bound);
    void exchange(const QByteArray &request, std::chrono::milliseconds bound, qint64 maxBytes);
    void close();

Q_SIGNALS:
    // The stage's outcome; reply holds what an exchange read.
    void stageEnded(bool ok, const QString &error, bool addressUnavailable, const QByteArray &reply);

private:
    enum class Stage { Idle, Connecting, Handshaking, Exchanging };
    // Created on the thread the socket works on: a TLS socket's parts are
    // bound to the thread it was made on and do not move with it.
    QSslSocket &socket();
    void begin(Stage stage, std::chrono::milliseconds bound, const QString &timeoutText);
    void finish(bool ok, const QString &error, bool addressUnavailable = false);

    QSslSocket *m_socket = nullptr; // a child, made by socket()
    QTimer m_timer;
    Stage m_stage = Stage::Idle;
    QString m_timeoutText;
    QByteArray m_reply;
    qint64 m_maxBytes = 0;
};

} // namespace vesk
