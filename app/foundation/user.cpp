/*
 * Builds User values from server replies and from stored maps, and writes them back as JSON text.
 * Each parser fills the fields in a fixed order and catches StopReading itself, so its caller
 * receives a partly filled User instead of an exception. Scalars pass through jsonTextForm first,
 * which lets a number and its text form read alike. userToJson writes the keys that
 * parseStoredUser reads, so the two have to change together.
 */
#include "app/foundation/user.h"

#include "app/foundation/orderedjson.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <stdexcept>

namespace vesk {

namespace {

// Reading stops at the first value of the wrong kind: the field that met it
// and every later one keep their defaults.
struct StopReading : std::runtime_error {
    StopReading() : std::runtime_error("stop") {}
};

// A value along a path of maps; none when a step is missing or null. A step
// through a value that is not a map stops the reading.
std::optional<QVariant> at(const QVariant &root, std::initializer_list<const char *> path) {
    QVariant cur = root;
    // The kind is checked before each step, not after the last one, so the final value may be of
    // any kind. For {"user", "uid"}, a missing user gives none, while a user that is a plain text
    // throws.
    for (const char *key : path) {
        if (!cur.isValid() || cur.isNull()) return std::nullopt;
        if (cur.typeId() != QMetaType::QVariantMap) throw StopReading();
        cur = cur.toMap().value(QLatin1String(key));
    }
    if (!cur.isValid() || cur.isNull()) return std::nullopt;
    return cur;
}

std::optional<QString> textAt(const QVariant &root, std::initializer_list<const char *> path) {
    const auto v = at(root, path);
    return v ? jsonTextForm(*v) : std::nullopt;
}

// "Admin, editor,,admin" gives the two roles "admin" and "editor": case and surrounding spaces are
// dropped, and empty parts are skipped.
QSet<QString> rolesFromText(const QString &text) {
    QSet<QString> out;
    for (const QString &part : text.toLower().split(QLatin1Char(',')))
        if (!part.trimmed().isEmpty()) out.insert(part.trimmed());
    return out;
}

std::optional<Instant> serverDate(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    return parseServerDate(*text);
}

// An absent list is an empty one, but a single item that is not a map rejects the whole list, so
// no partial list is returned.
QVariantList mapList(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() != QMetaType::QVariantList) throw StopReading();
    const QVariantList list = value.toList();
    for (const QVariant &item : list)
        if (item.typeId() != QMetaType::QVariantMap) throw StopReading();
    return list;
}

} // namespace

std::optional<QString> jsonTextForm(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole numbers are written without fraction or exponent, so an id sent as 42 equals one
        // sent as "42". The bound lies just under 2^53, below which a double holds each whole
        // number exactly, and it keeps the cast within range.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) return QString::number(qint64(d));
        // Seventeen significant digits are enough to get the same double back when the text is
        // parsed.
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    default:
        return value.toString();
    }
}

std::optional<double> parseDecimal(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok); // QString::toDouble is locale-independent
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

QVariantMap User::defaultData() {
    return {{QStringLiteral("status"), QStringLiteral("fail")},
            {QStringLiteral("reason"), QStringLiteral("no data")},
            {QStringLiteral("timestamp"), 0}};
}

// Reads the id from the raw reply kept in data, not from the token field, which holds only the
// token's text. The result is empty when the reply has no token map or the map has no id.
QString User::tokenId() const {
    const QVariant token = data.value(QStringLiteral("token"));
    if (token.typeId() != QMetaType::QVariantMap) return {};
    return jsonTextForm(token.toMap().value(QStringLiteral("id"))).value_or(QString());
}

QString User::toString() const {
    return QStringLiteral("User { data: ") +
           QString::fromUtf8(QJsonDocument::fromVariant(data).toJson(QJsonDocument::Compact)) + QStringLiteral("}");
}

bool planRanOut(const QVariantMap &data) {
    const QString reason = data.value(QStringLiteral("reason")).toString();
    return reason == QLatin1String("not time") || reason == QLatin1String("not flow");
}

// A uid of "0" counts as nobody. A plan that ran out still counts as signed in, although the
// status is then not "ok". parseGuestUser never fills the name, which is required here.
bool isSignedIn(const User &u) {
    if (!u.uid || u.uid->isEmpty() || *u.uid == QLatin1String("0")) return false;
    if (!u.name || u.name->isEmpty() || u.token.isEmpty()) return false;
    return u.data.value(QStringLiteral("status")).toString() == QLatin1String("ok") || planRanOut(u.data);
}

// Takes the map by value because the roles entry may be rewritten below. The order of the reads
// decides what survives a bad value: a data entry of the wrong kind leaves all the other fields
// unread, while bad tokens cost only the tokens and the roles.
User parseStoredUser(QVariantMap stored) {
    User u;
    try {
        const QVariant data = stored.value(QStringLiteral("data"));
        if (!data.isValid() || data.isNull()) u.data = {};
        else if (data.typeId() != QMetaType::QVariantMap) throw StopReading();
        else u.data = data.toMap();
        u.token = jsonTextForm(stored.value(QStringLiteral("token"))).value_or(QString());
        u.app = jsonTextForm(stored.value(QStringLiteral("app")));
        u.uid = jsonTextForm(stored.value(QStringLiteral("uid")));
        u.oid = jsonTextForm(stored.value(QStringLiteral("oid")));
        u.name = jsonTextForm(stored.value(QStringLiteral("name")));
        u.type = jsonTextForm(stored.value(QStringLiteral("type"))).value_or(QStringLiteral("free"));
        {
            bool ok = false;
            // Only a whole number in base 10 is accepted: "12" gives 12, while "12.5", an empty
            // text or a value too large for 64 bits gives 0.
            const qint64 p = jsonTextForm(stored.value(QStringLiteral("point"))).value_or(QString()).toLongLong(&ok, 10);
            u.point = ok ? p : 0;
        }
        u.endTime = serverDate(jsonTextForm(stored.value(QStringLiteral("endTime"))));
        {
            const auto f = jsonTextForm(stored.value(QStringLiteral("flow")));
            // An absent or unreadable flow stays absent here, unlike in the reply parsers, which
            // fall back to 0. userToJson stores an unlimited flow as null, so null has to come
            // back as no value.
            u.flow = f ? parseDecimal(*f) : std::nullopt;
        }
        u.init = serverDate(jsonTextForm(stored.value(QStringLiteral("init"))));
        const QVariant roles = stored.value(QStringLiteral("roles"));
        // Roles stored as one comma-separated text are turned into a list first, so that the loop
        // below handles both forms. Items of a stored list are taken as they are, without
        // lowercasing or trimming.
        if (roles.typeId() == QMetaType::QString) {
            QVariantList list;
            for (const QString &r : rolesFromText(roles.toString())) list << r;
            stored.insert(QStringLiteral("roles"), list);
        }
        u.tokens = mapList(stored.value(QStringLiteral("tokens")));
        const QVariant roleList = stored.value(QStringLiteral("roles"));
        if (roleList.isValid() && !roleList.isNull()) {
            if (roleList.typeId() != QMetaType::QVariantList) throw StopReading();
            for (const QVariant &r : roleList.toList()) {
                // Roles are inserted one by one, so those ahead of an item that is not text stay
                // in the set.
                if (r.typeId() != QMetaType::QString) throw StopReading();
                u.roles.insert(r.toString());
            }
        }
    } catch (const StopReading &) {
    }
    return u;
}

User parseUserStatus(const QVariantMap &reply) {
    User u;
    // The whole reply is kept before any field is read, so planRanOut and tokenId can still use it
    // when reading stops early.
    u.data = reply;
    const QVariant root = reply;
    try {
        u.token = textAt(root, {"token", "token"}).value_or(QString());
        u.app = textAt(root, {"user", "app"});
        u.uid = textAt(root, {"user", "uid"});
        u.oid = textAt(root, {"user", "oid"});
        u.name = textAt(root, {"user", "name"});
        u.type = textAt(root, {"user", "access", "type"}).value_or(QStringLiteral("free"));
        if (const auto roles = textAt(root, {"user", "roles"})) u.roles = rolesFromText(*roles);
        {
            const auto score = textAt(root, {"user", "score"});
            const double s = score ? parseDecimal(*score).value_or(0.0) : 0.0;
            // Ten units of score make one point, cut towards zero: 57 gives 5 and -57 gives -5.
            const double points = std::trunc(s / 10.0);
            // A score beyond what a 64-bit count holds, or no number, counts as none.
            u.point = std::isfinite(points) && std::abs(points) < 9.2e18 ? qint64(points) : 0;
        }
        u.endTime = serverDate(textAt(root, {"user", "endtime"}));
        // jsonTextForm writes a boolean as "true", so the flag matches whether it was sent as a
        // boolean or as text. An absent flow stands for unlimited.
        if (textAt(root, {"user", "flow_infinite"}) == QStringLiteral("true")) {
            u.flow = std::nullopt;
        } else {
            const auto all = textAt(root, {"user", "allflow"});
            // A missing or unreadable amount becomes 0 and not an absent value, which would read
            // as unlimited.
            u.flow = all ? parseDecimal(*all).value_or(0.0) : 0.0;
        }
        u.init = serverDate(textAt(root, {"user", "initime"}));
        // Read last, so a malformed token list costs no other field.
        u.tokens = mapList(reply.value(QStringLiteral("tokens")));
    } catch (const StopReading &) {
    }
    return u;
}

// Works like parseUserStatus on a guest reply, where the values are split between the token and
// access maps. Name, point and tokens are not set.
User parseGuestUser(const QVariantMap &reply) {
    User u;
    u.data = reply;
    const QVariant root = reply;
    try {
        u.token = textAt(root, {"guest", "token", "token"}).value_or(QString());
        u.app = textAt(root, {"guest", "token", "app"});
        u.uid = textAt(root, {"guest", "token", "uid"});
        u.oid = textAt(root, {"guest", "access", "oid"});
        u.type = textAt(root, {"guest", "access", "type"}).value_or(QStringLiteral("free"));
        u.endTime = serverDate(textAt(root, {"guest", "access", "end"}));
        {
            const auto f = textAt(root, {"guest", "access", "flow"});
            u.flow = f ? parseDecimal(*f).value_or(0.0) : 0.0;
        }
        u.init = serverDate(textAt(root, {"guest", "token", "created"}));
        if (const auto roles = textAt(root, {"guest", "token", "roles"})) u.roles = rolesFromText(*roles);
    } catch (const StopReading &) {
    }
    return u;
}

QString userToJson(const User &user) {
    // Absent values are written as null rather than left out; jsonTextForm turns a null back into
    // no value when the text is read again.
    auto opt = [](const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant::fromValue(nullptr); };
    auto date = [](const std::optional<Instant> &v) {
        return v ? QVariant(formatUtcDateTime(*v)) : QVariant::fromValue(nullptr);
    };
    QStringList roles(user.roles.begin(), user.roles.end());
    roles.sort(); // a set has no order of its own; sorted keeps the stored text stable
    OrderedMap out;
    out.insert(QStringLiteral("data"), user.data);
    out.insert(QStringLiteral("token"), user.token);
    out.insert(QStringLiteral("tokens"), user.tokens);
    out.insert(QStringLiteral("app"), opt(user.app));
    out.insert(QStringLiteral("uid"), opt(user.uid));
    out.insert(QStringLiteral("oid"), opt(user.oid));
    out.insert(QStringLiteral("name"), opt(user.name));
    out.insert(QStringLiteral("type"), user.type);
    out.insert(QStringLiteral("roles"), roles);
    out.insert(QStringLiteral("point"), user.point);
    // parseStoredUser passes this text to parseServerDate, so the format written here has to stay
    // one that function reads.
    out.insert(QStringLiteral("endTime"), date(user.endTime));
    out.insert(QStringLiteral("flow"), user.flow ? QVariant(*user.flow) : QVariant::fromValue(nullptr));
    out.insert(QStringLiteral("init"), date(user.init));
    return toCompactJson(QVariant::fromValue(out));
}

} // namespace vesk
