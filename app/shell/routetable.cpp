/*
 * Holds the route entries and decides where a navigation has to be diverted. The constructor fills
 * the table once, and byName and match hand out pointers into it, which are valid only while the
 * table lives. The redirect functions keep no state and get the initialised and signed-in flags
 * from the caller.
 */
#include "app/shell/routetable.h"

#include <QVariantMap>

namespace vesk {

RouteTable::RouteTable() {
    m_entries.push_back({QStringLiteral("/init"), QStringLiteral("init"), {}});
    m_entries.push_back({QStringLiteral("/home"), {}, {}});
    m_entries.push_back({QStringLiteral("/"), QStringLiteral("home"), {}});
    m_children = {QStringLiteral("login"),   QStringLiteral("code"),      QStringLiteral("register"),
                  QStringLiteral("nodes"),   QStringLiteral("menu"),      QStringLiteral("account"),
                  QStringLiteral("store"),   QStringLiteral("paymentPending"), QStringLiteral("paymentStatus"),
                  QStringLiteral("redeem"),  QStringLiteral("share"),     QStringLiteral("shareHistory"),
                  QStringLiteral("refer"),   QStringLiteral("contact"),   QStringLiteral("faq"),
                  QStringLiteral("topSites"), QStringLiteral("setting"),  QStringLiteral("languages"),
                  QStringLiteral("country"), QStringLiteral("unbind"),    QStringLiteral("about")};
    // Each child gets the path "/" plus its name, so "store" is reached at "/store" and has home
    // below it.
    for (const QString &child : m_children)
        m_entries.push_back({QLatin1Char('/') + child, child, QStringLiteral("home")});
}

const RouteEntry *RouteTable::byName(const QString &name) const {
    if (name.isEmpty()) return nullptr;
    for (const auto &e : m_entries)
        if (e.name == name) return &e;
    return nullptr;
}

// The path must match exactly, apart from one trailing slash. "/store/" gives home and then store,
// "/home" gives its own unnamed entry alone, and an empty path means "/".
std::vector<const RouteEntry *> RouteTable::match(const QString &rawPath) const {
    QString path = rawPath.isEmpty() ? QStringLiteral("/") : rawPath;
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    for (const auto &e : m_entries) {
        if (e.path != path) continue;
        std::vector<const RouteEntry *> chain;
        if (!e.parent.isEmpty()) chain.push_back(byName(e.parent));
        chain.push_back(&e);
        return chain;
    }
    return {};
}

// Only a real bool counts; the text "true" or the number 1 does not.
bool hasInitialisedMark(const QVariant &extra) {
    if (extra.typeId() != QMetaType::QVariantMap) return false;
    const QVariant v = extra.toMap().value(QStringLiteral("initialized"));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

QVariantMap initialisedMark() { return {{QStringLiteral("initialized"), true}}; }

// The location is not looked at, so until initialisation is done or marked the answer is "/init"
// even for "/init" itself.
std::optional<QString> routeGuard(const QUrl &, const QVariant &extra, bool initialised) {
    if (initialised || hasInitialisedMark(extra)) return std::nullopt;
    return QStringLiteral("/init");
}

std::optional<QString> routeRedirectFor(const QString &name, const QVariant &extra, bool initialised, bool signedIn) {
    if (name == QLatin1String("init")) {
        // The mirror of routeGuard: the same condition that lets other pages through sends the
        // start page on to "/".
        if (initialised || hasInitialisedMark(extra)) return QStringLiteral("/");
        return std::nullopt;
    }
    if (name == QLatin1String("login") || name == QLatin1String("code") || name == QLatin1String("register"))
        return signedIn ? std::optional<QString>(QStringLiteral("/account")) : std::nullopt;
    return std::nullopt;
}

} // namespace vesk
