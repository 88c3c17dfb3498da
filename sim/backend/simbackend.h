#pragma once
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QTcpServer;
class QTcpSocket;

namespace vesk::sim {

// What the backend does instead of answering normally, for one path.
struct Fault {
    int status = 0;        // answer this status (with a one-line JSON body)
    std::optional<QByteArray> body; // the body for that status; a default when none
    int delayMs = 0;       // wait before answering
    bool hang = false;     // never answer
    bool garbage = false;  // answer bytes that are not HTTP, then close
    bool close = false;    // drop the connection without an answer
    int times = -1;        // how many requests it applies to; -1 for all
};

struct LoggedRequest {
    QString method;
    QString target; // the raw request target as received
    QString body;
    int status = 0; // 0 when nothing was answered
    qint64 time = 0;
};

// The simulated backend: a small HTTP/1.1 server on loopback that checks
// every signature, answers fixtures from its data folder as one-line JSON,
// fails on request, and logs every request.
class SimBackend : public QObject {
    Q_OBJECT
public:
    explicit SimBackend(QObject *parent = nullptr);
    ~SimBackend() override;

    // Serve TLS with the test authority's server certificate (before listen).
    void setTls(bool on) { m_tls = on; }
    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const;
    QString baseUrl() const;

    void setDataDir(const QString &dir) { m_dataDir = dir; }
    QString dataDir() const { return m_dataDir; }
    static QString defaultDataDir();
    void setLogFile(const QString &path) { m_logFile = path; }
    void setSignTable(const QString &table) { m_signTable = table; }
    // Replaces the fixture of one name (the file name without ".json").
    void setFixture(const QString &name, const QJsonObject &answer) { m_fixtures.insert(name, answer); }

    // Keyed by path ("/light/link") or by path and command ("/light/dispatch/v2?cmd=const").
    void setFault(const QString &path, const Fault &fault) { m_faults.insert(path, fault); }
    void clearFaults() { m_faults.clear(); }

    // A fixture by name (an override set above, else the data folder's file).
    QJsonObject fixtureObject(const QString &name) const { return fixture(name); }

    QList<LoggedRequest> requests() const { return m_requests; }
    // Requests answered (and logged) on this path.
    int requestCount(const QString &path) const;
    // Requests received on this path, counted on arrival, before any delay or hang.
    int receivedCount(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

private:
    struct Request {
        QByteArray method;
        QString target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const Request &request);
    void answer(QTcpSocket *socket, const Request &request, int status, const QByteArray &body);
    void log(const Request &request, int status);
    std::pair<int, QByteArray> route(const Request &request);
    QJsonObject fixture(const QString &name) const;
    std::optional<Fault> takeFault(const QString &path, const QString &command);

    bool m_tls = false;
    QTcpServer *m_server = nullptr;
    QString m_dataDir;
    QString m_logFile;
    QString m_signTable;
    QHash<QString, QJsonObject> m_fixtures;
    QHash<QString, Fault> m_faults;
    QList<LoggedRequest> m_requests;
    QStringList m_receivedTargets;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace vesk::sim
