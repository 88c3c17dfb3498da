/*
 * Holds the accounts as JSON records in memory, next to a table that maps each session token to an
 * account key and a device entry id. Records are handed out as copies, so a change reads the
 * record, edits the nested objects and stores the whole again. Sessions refer to accounts and
 * entries only by key and id, so removing either one also has to drop its sessions. Paid time
 * arrives through addPaidOrder or markOrderPaid, and both end in credit.
 */
#include "sim/backend/simusers.h"

#include "sim/backend/simanswer.h"

#include <QRandomGenerator>

namespace vesk::sim {

namespace {

const QString kStatus = QStringLiteral("status");
const QString kUser = QStringLiteral("user");
const QString kTokens = QStringLiteral("tokens");
const QString kAccesses = QStringLiteral("accesses");

// Orders the types so that credit can tell an upgrade from a downgrade. "free", an empty type and
// unknown ones share the lowest rank.
int typeRank(const QString &type) {
    if (type == QLatin1String("vip")) return 2;
    if (type == QLatin1String("regular")) return 1;
    return 0;
}

QString newToken() {
    QString token = QStringLiteral("tok-");
    // Padding each part to eight digits keeps the token at 36 characters: 0x2a becomes "0000002a".
    for (int i = 0; i < 4; ++i) token += QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    return token;
}

} // namespace

void SimUsers::load(const QJsonObject &fixture, const QDateTime &now) {
    // Accounts and sessions are replaced, but the counters for entries, uids and orders run on, so
    // ids handed out before a reload are not issued again.
    m_accounts.clear();
    m_sessions.clear();
    for (auto it = fixture.begin(); it != fixture.end(); ++it) {
        if (!it.value().isObject()) continue;
        // Relative times are resolved once, at loading, so they stay fixed as the clock moves on.
        const QJsonObject record = resolveRelativeTimes(it.value(), now).toObject();
        m_accounts.insert(it.key(), record);
        const QJsonObject status = record.value(kStatus).toObject();
        // The fixture key serves as account key and as the token of a first session. Its entry id
        // comes from "token" in the status and is 0 when that is missing.
        m_sessions.insert(it.key(), Session{it.key(), status.value(QStringLiteral("token")).toObject().value(QStringLiteral("id")).toInteger()});
        // Moves the counter past the ids in the fixture: an entry 7000 makes the next one 7001,
        // while lower ids leave the start at 5000.
        for (const QJsonValue &e : status.value(kTokens).toArray())
            m_nextEntry = std::max(m_nextEntry, e.toObject().value(QStringLiteral("id")).toInteger() + 1);
    }
    m_loaded = true;
}

std::optional<SimUsers::Session> SimUsers::session(const QString &token) const {
    const auto it = m_sessions.constFind(token);
    // A session whose account is no longer stored counts as none.
    if (token.isEmpty() || it == m_sessions.constEnd() || !m_accounts.contains(it->account)) return std::nullopt;
    return *it;
}

QString SimUsers::accountOf(const QString &tokenOrKey) const {
    if (auto s = session(tokenOrKey)) return s->account;
    // An account key stays valid here even after the session that had the same text as its token
    // has ended.
    return m_accounts.contains(tokenOrKey) ? tokenOrKey : QString();
}

QString SimUsers::accountNamed(const QString &name) const {
    // A record without a name reads as empty text, so an empty search would match it. The scan
    // below compares exactly, including case, and returns the first match in key order.
    if (name.isEmpty()) return {};
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it)
        if (it.value().value(kStatus).toObject().value(kUser).toObject().value(QStringLiteral("name")).toString() == name) return it.key();
    return {};
}

QString SimUsers::accountWithUid(const QString &uid) const {
    if (uid.isEmpty()) return {};
    // Converting through QVariant lets a fixture write the uid as a number or as text: 2000 and
    // "2000" both match.
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it)
        if (it.value().value(kStatus).toObject().value(kUser).toObject().value(QStringLiteral("uid")).toVariant().toString() == uid)
            return it.key();
    return {};
}

QJsonObject SimUsers::user(const QString &account) const {
    return record(account).value(kStatus).toObject().value(kUser).toObject();
}

// The account must exist, since setRecord inserts under any key and would create a record holding
// nothing but this user.
void SimUsers::setUser(const QString &account, const QJsonObject &user) {
    QJsonObject rec = record(account);
    QJsonObject status = rec.value(kStatus).toObject();
    status.insert(kUser, user);
    rec.insert(kStatus, status);
    setRecord(account, rec);
}

QJsonArray SimUsers::devices(const QString &account) const {
    return record(account).value(kStatus).toObject().value(kTokens).toArray();
}

QJsonArray SimUsers::accesses(const QString &account) const { return record(account).value(kAccesses).toArray(); }

void SimUsers::setAccesses(const QString &account, const QJsonArray &accesses) {
    QJsonObject rec = record(account);
    rec.insert(kAccesses, accesses);
    setRecord(account, rec);
}

QString SimUsers::createAccount(const QString &name, const QString &password, const QDateTime &now) {
    // One number yields all three ids: 2000 gives key "account-2000" and order id "o2000". Later
    // orders are named "sim-o1" and so on, so the two kinds do not clash. Whether the name is free
    // is for the caller to check first.
    const QString uid = QString::number(m_nextUid++);
    const QString key = QStringLiteral("account-") + uid;
    const QString oid = QStringLiteral("o") + uid;
    const QString today = serverDate(now);
    const QJsonObject user{{QStringLiteral("app"), QStringLiteral("vesk")},
                           {QStringLiteral("uid"), uid},
                           {QStringLiteral("oid"), oid},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("access"), QJsonObject{{QStringLiteral("type"), QStringLiteral("free")}}},
                           {QStringLiteral("roles"), QString()},
                           {QStringLiteral("score"), QStringLiteral("0")},
                           {QStringLiteral("endtime"), serverDate(now.addDays(1))},
                           {QStringLiteral("initime"), today},
                           {QStringLiteral("flow_infinite"), false},
                           {QStringLiteral("allflow"), 10737418240.0}};
    // The trial order paid at the account's creation is what marks a new user.
    const QJsonObject trial{{QStringLiteral("oid"), oid},
                            {QStringLiteral("name"), QStringLiteral("{\"en\":\"Trial\",\"cn\":\"试用\"}")},
                            {QStringLiteral("type"), QStringLiteral("free")},
                            {QStringLiteral("state"), QStringLiteral("enable")},
                            {QStringLiteral("paytime"), today},
                            {QStringLiteral("payamount"), QStringLiteral("{\"rmb\":0}")},
                            {QStringLiteral("time"), 86400},
                            {QStringLiteral("end"), serverDate(now.addDays(1))},
                            {QStringLiteral("link"), 1}};
    // The trial is written straight into the record because "endtime" above already includes its
    // day. Through addPaidOrder, credit would add a second one. The device list starts empty until
    // openSession is called.
    m_accounts.insert(key, QJsonObject{{QStringLiteral("password"), password},
                                       {kStatus, QJsonObject{{kStatus, QStringLiteral("ok")}, {kUser, user}, {kTokens, QJsonArray()}}},
                                       {kAccesses, QJsonArray{trial}},
                                       {QStringLiteral("points_histories"), QJsonArray()}});
    return key;
}

void SimUsers::removeAccount(const QString &account) {
    m_accounts.remove(account);
    // erase returns the following element, so the iterator is advanced only when nothing was
    // removed.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->account == account) it = m_sessions.erase(it);
        else ++it;
    }
}

QString SimUsers::openSession(const QString &account, QJsonObject device) {
    QJsonObject rec = record(account);
    QJsonObject status = rec.value(kStatus).toObject();
    QJsonArray entries = status.value(kTokens).toArray();
    qint64 entry = 0;
    const QString deviceId = device.value(QStringLiteral("device")).toString();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject e = entries.at(i).toObject();
        // A device without an identifier matches no entry and so gets a new one at each sign-in.
        if (deviceId.isEmpty() || e.value(QStringLiteral("device")).toString() != deviceId) continue;
        // The id is kept while the old entry is dropped and the new description appended. A device
        // with entry 5000 stays 5000, only its token changes.
        entry = e.value(QStringLiteral("id")).toInteger();
        entries.removeAt(i);
        break;
    }
    // 0 means that no entry was taken over.
    if (entry == 0) entry = m_nextEntry++;
    // A device signing in again gets a new token; its old one ends.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->account == account && it->entry == entry) it = m_sessions.erase(it);
        else ++it;
    }
    // Overwrites an id the caller may have put into the description, so that the entry and the
    // session below share the same one.
    device.insert(QStringLiteral("id"), entry);
    entries.append(device);
    status.insert(kTokens, entries);
    rec.insert(kStatus, status);
    setRecord(account, rec);
    const QString token = newToken();
    m_sessions.insert(token, Session{account, entry});
    return token;
}

bool SimUsers::removeEntry(const QString &account, qint64 entry) {
    QJsonObject rec = record(account);
    QJsonObject status = rec.value(kStatus).toObject();
    QJsonArray kept;
    bool found = false;
    for (const QJsonValue &e : status.value(kTokens).toArray()) {
        if (e.toObject().value(QStringLiteral("id")).toInteger() == entry) found = true;
        else kept.append(e);
    }
    // Leaves before anything is stored, so an unknown id changes neither the record nor the
    // sessions.
    if (!found) return false;
    status.insert(kTokens, kept);
    rec.insert(kStatus, status);
    setRecord(account, rec);
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // The account is compared as well, because ids read from a fixture may repeat between
        // accounts.
        if (it->account == account && it->entry == entry) it = m_sessions.erase(it);
        else ++it;
    }
    return true;
}

QJsonObject SimUsers::statusReply(const QString &token, bool withDevices) const {
    const auto s = session(token);
    // A token that opens no session gives an empty object.
    return s ? statusReply(*s, token, withDevices) : QJsonObject();
}

QJsonObject SimUsers::statusReply(const Session &s, const QString &token, bool withDevices) const {
    // Works on a copy, so the token and the removed device list affect this reply only. It needs
    // the account to exist but not the session.
    QJsonObject reply = record(s.account).value(kStatus).toObject();
    reply.insert(QStringLiteral("token"), QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("id"), s.entry}});
    if (!withDevices) reply.remove(kTokens);
    return reply;
}

void SimUsers::credit(const QString &account, qint64 seconds, const QString &type, const QDateTime &now) {
    QJsonObject rec = record(account);
    QJsonObject status = rec.value(kStatus).toObject();
    QJsonObject user = status.value(kUser).toObject();
    const QDateTime end = parseServerDate(user.value(QStringLiteral("endtime")).toString());
    // With three days left, one more day makes four. An end that is past or unreadable counts from
    // now, so one day ends tomorrow at this time.
    const QDateTime from = end.isValid() && end > now ? end : now;
    user.insert(QStringLiteral("endtime"), serverDate(from.addSecs(seconds)));
    QJsonObject access = user.value(QStringLiteral("access")).toObject();
    // The type is only ever raised: a "vip" account credited with "regular" time stays "vip", and
    // a "regular" one credited with "vip" becomes "vip" for its remaining time too.
    if (typeRank(type) > typeRank(access.value(QStringLiteral("type")).toString())) {
        access.insert(QStringLiteral("type"), type);
        user.insert(QStringLiteral("access"), access);
    }
    status.insert(kUser, user);
    // Time was added, so a plan that had run out is live again.
    if (status.value(QStringLiteral("reason")).toString() == QLatin1String("not time")) {
        // A status with another reason is left alone, so added time does not lift it.
        status.insert(kStatus, QStringLiteral("ok"));
        status.remove(QStringLiteral("reason"));
    }
    rec.insert(kStatus, status);
    setRecord(account, rec);
}

QString SimUsers::addPaidOrder(const QString &account, QJsonObject order, const QDateTime &now) {
    const QString oid = nextOrderId();
    const qint64 seconds = order.value(QStringLiteral("time")).toInteger();
    order.insert(QStringLiteral("oid"), oid);
    order.insert(QStringLiteral("state"), QStringLiteral("enable"));
    order.insert(QStringLiteral("paytime"), serverDate(now));
    // The order's own end counts from now, while credit extends the account's current end. With 10
    // days left, a 30-day order ends on day 30 and the account on day 40.
    order.insert(QStringLiteral("end"), serverDate(now.addSecs(seconds)));
    QJsonArray list = accesses(account);
    list.append(order);
    // Stored before credit, which reads the record afresh and therefore keeps the new order when
    // it writes back.
    setAccesses(account, list);
    credit(account, seconds, order.value(QStringLiteral("type")).toString(), now);
    return oid;
}

QString SimUsers::markOrderPaid(const QString &oid, const QDateTime &now) {
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
        QJsonArray list = it.value().value(kAccesses).toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject order = list.at(i).toObject();
            // Only a pending order qualifies, so a second call with the same id finds nothing and
            // credits no time twice.
            if (order.value(QStringLiteral("oid")).toString() != oid ||
                order.value(QStringLiteral("state")).toString() != QLatin1String("pending"))
                continue;
            const qint64 seconds = order.value(QStringLiteral("time")).toInteger();
            order.insert(QStringLiteral("state"), QStringLiteral("enable"));
            order.insert(QStringLiteral("paytime"), serverDate(now));
            order.insert(QStringLiteral("end"), serverDate(now.addSecs(seconds)));
            list.replace(i, order);
            // Takes a copy of the key before the map being walked is written to. The method
            // returns right after, so the iterator is not used again.
            const QString account = it.key();
            setAccesses(account, list);
            credit(account, seconds, order.value(QStringLiteral("type")).toString(), now);
            return account;
        }
    }
    return {};
}

} // namespace vesk::sim
