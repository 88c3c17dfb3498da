#pragma once
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace vesk::sim {

// The accounts of the simulated backend and their device sessions, read from
// the fixture "users" and changed by the requests (sign-in, sign-up, orders,
// deletion). Each fixture entry is keyed by the token of one session; that
// key also names the account for the test controls.
//
// An account record: "password", "device_limit" (none: unlimited), "status"
// (the status reply: "status", "reason", "user" and the device entries under
// "tokens"), "accesses" (orders) and "points_histories".
class SimUsers {
public:
    struct Session {
        QString account;
        qint64 entry = 0; // the id of the session's device entry
    };

    // Times written as "now-23h" are read relative to `now`.
    void load(const QJsonObject &fixture, const QDateTime &now);
    bool loaded() const { return m_loaded; }

    std::optional<Session> session(const QString &token) const;
    // The account of a session token, else of an account key; empty when neither.
    QString accountOf(const QString &tokenOrKey) const;
    QString accountNamed(const QString &name) const;
    QString accountWithUid(const QString &uid) const;

    QJsonObject record(const QString &account) const { return m_accounts.value(account); }
    void setRecord(const QString &account, const QJsonObject &record) { m_accounts.insert(account, record); }
    QJsonObject user(const QString &account) const;
    void setUser(const QString &account, const QJsonObject &user);
    QJsonArray devices(const QString &account) const;
    QJsonArray accesses(const QString &account) const;
    void setAccesses(const QString &account, const QJsonArray &accesses);

    // A new free account with a one-day trial order paid at its creation.
    QString createAccount(const QString &name, const QString &password, const QDateTime &now);
    void removeAccount(const QString &account);
    // A session for this device: a device entry of the same "device" is
    // taken over, else a new entry is added. Answers the new token.
    QString openSession(const QString &account, QJsonObject device);
    // Removes a device entry and ends its sessions; false when there is none.
    bool removeEntry(const QString &account, qint64 entry);

    // The status reply of a session, its device entries only when asked for.
    QJsonObject statusReply(const QString &token, bool withDevices) const;
    // The same for a session that may have ended since.
    QJsonObject statusReply(const Session &session, const QString &token, bool withDevices) const;

    QString nextOrderId() { return QStringLiteral("sim-o%1").arg(m_nextOrder++); }
    // Adds paid time: the end moves on from now or from the current end,
    // whichever is later, and a free account takes the given type.
    void credit(const QString &account, qint64 seconds, const QString &type, const QDateTime &now);
    // Appends an order, paid now and enabled, and credits its time.
    QString addPaidOrder(const QString &account, QJsonObject order, const QDateTime &now);
    // A pending order becomes paid (and enabled) now; answers its account, empty when none.
    QString markOrderPaid(const QString &oid, const QDateTime &now);

private:
    bool m_loaded = false;
    QMap<QString, QJsonObject> m_accounts;
    QHash<QString, Session> m_sessions;
    qint64 m_nextEntry = 5000;
    int m_nextUid = 2000;
    int m_nextOrder = 1;
};

} // namespace vesk::sim
