#pragma once
#include "sim/backend/simanswer.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace vesk::sim {

class SimUsers;

// What the backend does instead of answering normally, for one path.
struct Fault {
    int status = 0;        // answer this status (with a one-line JSON body)
    std::optional<QByteArray> body; // the body for that status; a default when none
    int delayMs = 0;       // wait before answering
    bool hang = false;     // never answer
    bool garbage = false;  // answer bytes that are not HTTP, then close
    bool close = false;    // drop the connection without an answer
    bool cut = false;      // send the head and half the body of the normal answer, then drop the connection
    int times = -1;        // how many requests it applies to; -1 for all
    std::optional<QByteArray> contentType; // the answer's Content-Type instead of its own; empty: no header
};

struct LoggedRequest {
    QString method;
    QString target; // the raw request target as received
    QString body;
    int status = 0; // 0 when nothing was answered
    qint64 time = 0;
};

// What a test has scripted on top of the fixtures.
struct SimScript {
    struct Reason {
        std::optional<QString> text; // none: a refusal without a reason
        int times = -1;              // -1: every request
    };
    QHash<QString, std::optional<QString>> configValues; // "kv" overrides; none removes the key
    std::optional<QJsonObject> update;                    // the update block in place of the fixture's
    QHash<QString, QString> lastModified;                 // "last_modified" entries in place of the fixture's
    QHash<QString, Reason> reasons;                       // keyed like faults
    QHash<QString, QString> codes;                        // verification codes handed out, by identifier
    QStringList usedCards;                                // redemption codes used up since the start
    QString guestSecurityVersion;
    QString guestSign;
};

// The simulated backend: a small HTTP/1.1 server on loopback that checks
// every signature, answers fixtures from its data folder as one-line JSON,
// keeps the accounts and orders the requests change, fails on request, and
// logs every request. Tests script it through the methods below or, from
// another process, through the "/__sim/..." routes (simcontrol.cpp).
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
    // Replaces the fixture of one name (the file name without ".json"); the
    // accounts are read again from a new "users".
    void setFixture(const QString &name, const QJsonObject &answer);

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

    // --- Per-test script ---
    // One "kv" value of the configuration answer; none removes the key.
    void setConfigValue(const QString &key, const std::optional<QString> &value);
    // The configuration's update block ("version", "force_version", "message", "url").
    void setUpdateBlock(const QJsonObject &update) { m_script.update = update; }
    // One "last_modified" time ("config", "translation", "ads", ...) sent with
    // every answer of the backend's API from now on, so the client sees newer data.
    void setLastModified(const QString &kind, const QString &time) { m_script.lastModified.insert(kind, time); }
    // The next `times` requests on `key` (a path, or a path and "?cmd=" as for
    // faults) that pass the signature and token checks are refused with this
    // reason, or without one when none, in the endpoint's own refusal shape.
    void setReason(const QString &key, const std::optional<QString> &reason, int times = -1);
    // One web-content feed: kind "ads", "faq" or "top-sites", language "en" or
    // "zh_hans". `setFeedData` sends a "data" text as it is (malformed feeds).
    void setFeed(const QString &kind, const QString &lang, const QJsonArray &items);
    void setFeedData(const QString &kind, const QString &lang, const QString &data);
    // The values a guest request must carry (default: the simulated core's answers).
    void setGuestProperties(const QString &securityVersion, const QString &sign);
    // An account by a session token or its fixture key ("tok-free"); times
    // written as "now-23h" are read relative to now.
    QJsonObject userRecord(const QString &token);
    bool setUserRecord(const QString &token, const QJsonObject &record);
    bool setAccessPayTime(const QString &token, const QString &oid, const QDateTime &time);
    // A pending order from a checkout becomes paid now; false when there is none.
    bool markOrderPaid(const QString &oid);
    // The last verification code handed out for an identifier; empty when none.
    QString verificationCode(const QString &identifier) const { return m_script.codes.value(identifier); }
    // Scripts, fixture overrides, faults and account changes go; the request log stays.
    void resetScript();

    // --- For the endpoint families ---
    SimUsers &users();
    SimScript &script() { return m_script; }
    QDateTime now() const;
    // A scripted reason for this request, taken (counted down) when there is one.
    std::optional<std::optional<QString>> takeReason(const SimRequest &request);
    // A "kv" value as the configuration answer has it now; none when absent.
    std::optional<QString> configValue(const QString &key) const;
    // The configuration answer with the script applied.
    QJsonObject configAnswer() const;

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
    void answer(QTcpSocket *socket, const Request &request, const SimAnswer &answer);
    void log(const Request &request, int status);
    SimAnswer route(const Request &request);
    SimAnswer withScriptedTimes(SimAnswer answer) const;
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
    SimScript m_script;
    std::unique_ptr<SimUsers> m_users;
};

} // namespace vesk::sim
