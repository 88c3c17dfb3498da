#pragma once
#include "runner/helperframe.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class QLocalSocket;

namespace vesk::sim {

// A stand-in for the privileged helper: speaks the helper's frame protocol on
// a local socket, records every operation with its arguments (in memory and
// as JSON lines in a log file) and can be told per operation to answer, to
// answer late, never to answer, or to drop the connection. It keeps a tunnel
// state that a start brings up and a stop brings down (unless the request is
// dropped), and
// reports it to "getStatus"; it can be told to acknowledge starts while the
// tunnel stays down.
class SimHelper : public QObject {
    Q_OBJECT
public:
    enum class Behaviour { Answer, Delay, Never, Drop };
    struct Record {
        QString op;
        QStringList args;
    };

    // corePath: the only core library path accepted; others are refused.
    explicit SimHelper(QString corePath, QObject *parent = nullptr);
    ~SimHelper() override;

    bool listen(const QString &socketPath);
    // Stops listening and drops every client, as a helper that was killed.
    void close();
    bool isListening() const { return m_server.isListening(); }
    QString errorString() const { return m_server.errorString(); }

    bool setLogFile(const QString &path);
    void script(const QString &op, Behaviour behaviour, int delayMs = 0);
    void setVersion(const QString &ver, const QString &bld);
    void setAccessResult(bool ok, const QString &code = {}, const QString &name = {});
    // none: the reply carries no text.
    void setTunnelVersion(std::optional<QString> version);
    // Starts are acknowledged but leave the tunnel down.
    void setTunnelStaysDown(bool down) { m_tunnelStaysDown = down; }
    bool tunnelUp() const { return m_tunnelUp; }

    QList<Record> records() const { return m_records; }
    QStringList ops() const;
    void clearRecords() { m_records.clear(); }

    // Parses "answer", "never", "drop" or "delay:MS".
    static std::optional<std::pair<Behaviour, int>> parseBehaviour(const QString &text);

Q_SIGNALS:
    void recorded(const QString &op);
    void exitRequested();

private:
    struct Script {
        Behaviour behaviour = Behaviour::Answer;
        int delayMs = 0;
    };
    struct Client {
        QPointer<QLocalSocket> socket;
        HelperFrameReader reader;
    };
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void handle(QLocalSocket *socket, const QJsonObject &request);
    void reply(QLocalSocket *socket, const QJsonObject &answer);
    // What a start or stop does to the tunnel.
    void carryOut(const QString &op);
    std::optional<QJsonArray> resultFor(const QString &op) const;

    QString m_corePath;
    QLocalServer m_server;
    QHash<QLocalSocket *, HelperFrameReader> m_readers;
    QHash<QString, Script> m_scripts;
    QString m_ver = QStringLiteral("1.0.0");
    QString m_bld = QStringLiteral("1");
    bool m_accessOk = true;
    QString m_accessCode;
    QString m_accessName;
    std::optional<QString> m_tunnelVersion = QStringLiteral("1.0.0");
    bool m_tunnelStaysDown = false;
    bool m_tunnelUp = false;
    QList<Record> m_records;
    QFile m_log;
};

} // namespace vesk::sim
