/*
 * Builds the app-bar, main and contact menus from JSON texts in the configuration, with built-in
 * lists to fall back on. buildMenus() starts three independent loads; each decodes its text,
 * normalises the entries (icon, title, link, audience, version), checks links asynchronously,
 * filters the result and publishes it with changed(). Loads of the same list can overlap, so each
 * takes a run number first and passes mayPublish() before it writes. Entries stay variant maps
 * throughout, and the marks "is_excluded" and "valid_route" carry the verdicts from one step to
 * the next.
 */
#include "app/content/menus.h"

#include "app/account/accountcontroller.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/foundation/versionrules.h"
#include "app/ui/materialicons.h"
#include "app/ui/urlopener.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <vector>

namespace vesk {

namespace {
const QString kRoute = QStringLiteral("route");
const QString kIcon = QStringLiteral("icon");
const QString kTitle = QStringLiteral("title");
const QString kExternal = QStringLiteral("external");
const QString kExcluded = QStringLiteral("is_excluded");
const QString kValid = QStringLiteral("valid_route");

// The value is a translation key in titleRows() and a configuration key in contactLinkRows().
struct Row {
    QStringList spellings;
    QString value;
};

// Built on first use and kept for the run. Spellings are matched exactly, case included, which is
// why each accepted variant is listed.
const std::vector<Row> &titleRows() {
    static const std::vector<Row> rows = [] {
        auto r = [](std::initializer_list<const char *> s, const char *key) {
            Row row;
            for (const char *x : s) row.spellings << QString::fromLatin1(x);
            row.value = QString::fromLatin1(key);
            return row;
        };
        return std::vector<Row>{
            r({"nodes", "nodesRegular", "nodesVip", "nodesregular", "nodesvip", "nodes-regular", "nodes-vip"}, "menu_nodes"),
            r({"menu"}, "menu_menu"),
            r({"account"}, "menu_account"),
            r({"store", "storeVip", "storevip", "store-vip"}, "menu_plan"),
            r({"redeem"}, "menu_redeem"),
            r({"share"}, "menu_share"),
            r({"shareHistory", "sharehistory", "share-history"}, "menu_history"),
            r({"refer"}, "computer_refer_mobile"),
            r({"contact"}, "menu_contact"),
            r({"faq"}, "menu_faq"),
            r({"topSites", "topsites", "top-sites"}, "menu_top_sites"),
            r({"setting"}, "menu_settings"),
            r({"languages"}, "menu_language"),
            r({"country"}, "menu_country"),
            r({"unbind"}, "menu_device_unbind"),
            r({"about"}, "menu_about"),
            r({"notice"}, "notice_contact_title"),
            r({"repairNetwork"}, "repair_network"),
            r({"liveChat", "livechat", "live-chat"}, "online_support"),
            r({"telegram"}, "contact_telegram"),
            r({"telegramGroup", "telegramgroup", "telegram-group"}, "contact_telegram_group"),
            r({"website"}, "contact_website"),
            r({"backupDomain", "backupdomain", "backup-domain"}, "backup_domain"),
            r({"featureRequest", "featurerequest", "feature-request"}, "menu_feature_request"),
            r({"bugReport", "bugreport", "bug-report"}, "menu_bug_report"),
        };
    }();
    return rows;
}

// The enumerator's number is what lookupMenuIcon() hands out as the code point.
struct IconRow {
    QStringList spellings;
    MaterialIcon::Meaning icon;
    bool mirrored;
};

// Covers routes as well as icon names, since normaliseMenuItem() looks up both here. A row is
// unmirrored unless it says otherwise, as menu and share do.
const std::vector<IconRow> &iconRows() {
    static const std::vector<IconRow> rows = [] {
        auto r = [](std::initializer_list<const char *> s, MaterialIcon::Meaning icon, bool mirrored = false) {
            IconRow row;
            for (const char *x : s) row.spellings << QString::fromLatin1(x);
            row.icon = icon;
            row.mirrored = mirrored;
            return row;
        };
        return std::vector<IconRow>{
            r({"storeFront", "storefront", "store-front"}, MaterialIcon::StoreFront),
            r({"country", "nodes", "nodesRegular", "nodesVip", "nodesregular", "nodesvip", "nodes-regular", "nodes-vip"}, MaterialIcon::Regions),
            r({"menu"}, MaterialIcon::Menu, true),
            r({"account"}, MaterialIcon::Account),
            r({"store", "storeVip", "storevip", "store-vip"}, MaterialIcon::Store),
            r({"redeem"}, MaterialIcon::Redeem),
            r({"share"}, MaterialIcon::Share, true),
            r({"shareHistory", "sharehistory", "share-history"}, MaterialIcon::ShareHistory),
            r({"refer"}, MaterialIcon::QrCode),
            r({"contact", "liveChat", "livechat", "live-chat"}, MaterialIcon::Contact),
            r({"faq"}, MaterialIcon::Faq),
            r({"topSites", "topsites", "top-sites"}, MaterialIcon::TopSites),
            r({"setting"}, MaterialIcon::Settings),
            r({"languages"}, MaterialIcon::Languages),
            r({"unbind"}, MaterialIcon::Devices),
            r({"about"}, MaterialIcon::Info),
            r({"logout"}, MaterialIcon::SignOut),
            r({"login"}, MaterialIcon::SignIn),
            r({"repairNetwork", "repairnetwork", "repair-network"}, MaterialIcon::RepairNetwork),
            r({"notice"}, MaterialIcon::Notice),
            r({"telegram", "telegramGroup", "telegramgroup", "telegram-group"}, MaterialIcon::Telegram),
            r({"website"}, MaterialIcon::Website),
            r({"backupDomain", "backupdomain", "backup-domain"}, MaterialIcon::BackupDomain),
            r({"featureRequest", "featurerequest", "feature-request"}, MaterialIcon::FeatureRequest),
            r({"bugReport", "bugreport", "bug-report"}, MaterialIcon::BugReport),
        };
    }();
    return rows;
}

// Contact routes whose real target is a link held in the configuration under the given key.
// Contact routes missing here, such as "faq" and "notice", keep their own route.
const std::vector<Row> &contactLinkRows() {
    static const std::vector<Row> rows{
        {{QStringLiteral("liveChat"), QStringLiteral("livechat"), QStringLiteral("live-chat")}, QStringLiteral("live_chat_link")},
        {{QStringLiteral("telegram")}, QStringLiteral("contact_telegram")},
        {{QStringLiteral("telegramGroup"), QStringLiteral("telegramgroup"), QStringLiteral("telegram-group")},
         QStringLiteral("contact_telegram_group")},
        {{QStringLiteral("website")}, QStringLiteral("contact_website")},
        {{QStringLiteral("featureRequest"), QStringLiteral("featurerequest"), QStringLiteral("feature-request")},
         QStringLiteral("feature_request_link")},
        {{QStringLiteral("bugReport"), QStringLiteral("bugreport"), QStringLiteral("bug-report")}, QStringLiteral("bug_report_link")},
    };
    return rows;
}

// A whole number written in decimal, or in hexadecimal after "0x".
std::optional<qint64> parseWholeNumber(const QString &text) {
    bool ok = false;
    qint64 n = 0;
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) n = qint64(text.mid(2).toULongLong(&ok, 16));
    else n = text.toLongLong(&ok, 10);
    // The whole text must be a number: "0x1F" and "31" both give 31, while "1.5" and "31px" give
    // nothing.
    if (!ok) return std::nullopt;
    return n;
}

// Gives configuration values one text form, so that a number and its quoted spelling are treated
// alike. A whole double is written without fraction or exponent: 57000.0 becomes "57000", which
// parseWholeNumber() can read, while 1.5 is left to toString().
QString textOf(const QVariant &v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == qint64(d)) return QString::number(qint64(d));
    }
    return v.toString();
}

// Both tests ask for a real boolean. A missing value or the text "false" is neither true nor
// false, so an absent mark never hides an entry.
bool isFalse(const QVariant &v) { return v.typeId() == QMetaType::Bool && !v.toBool(); }
bool isTrue(const QVariant &v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

// Drops everything but the letters a to z, so "Logged-Out" and "logged_out" both become
// "loggedout". A tag of digits alone becomes empty.
QString normaliseTag(const QString &tag) {
    QString out;
    for (QChar c : tag.toLower())
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) out += c;
    return out;
}

// Lets the configuration write a single tag without brackets: "vip" is read as a list holding
// "vip".
QVariantList asList(const QVariant &v) {
    if (v.typeId() == QMetaType::QVariantList) return v.toList();
    return {v};
}

// Hides entries whose link failed as well as excluded ones. An entry that was never link-checked
// has no "valid_route" and stays.
QList<MenuItem> filterShown(const QList<MenuItem> &items) {
    QList<MenuItem> out;
    for (const MenuItem &i : items)
        if (!isFalse(i.value(kValid)) && !isTrue(i.value(kExcluded))) out << i;
    return out;
}

// Qt reports a parse error through a parameter; it is thrown here so that bad JSON and bad entries
// reach the loaders' catch blocks the same way. The text "[]" is valid and gives an empty array.
QJsonArray decodeArray(const QString &text) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) throw std::invalid_argument("not a JSON array");
    return doc.array();
}

} // namespace

Menus::Menus(MenusDeps deps, QObject *parent) : QObject(parent), m_deps(deps), m_tasks(deps.errors) {
    // Gives the contact list content before the first load ends; these entries have not had their
    // links checked. It reads m_deps through normaliseMenuItem(), so it must come after the
    // initialisers.
    m_contact = buildDefaultContactMenus();
}

// Keeps a slow older load from overwriting a newer one. If runs 4 and 5 overlap and 5 ends first,
// m_published holds 5 and run 4 is refused; if 4 ends first, both are published in turn.
bool Menus::mayPublish(ListId id, quint64 run) {
    if (run < m_published[id]) return false;
    m_published[id] = run;
    return true;
}

// With linkOnly the items must already be normalised, as the built-in contacts are. The list is
// taken by value so that it lives in the coroutine's frame across suspensions.
QCoro::Task<QList<MenuItem>> Menus::validateAll(QList<MenuItem> items, bool linkOnly) {
    std::vector<QCoro::Task<MenuItem>> running;
    running.reserve(items.size());
    // A QCoro task starts running when it is called, so the link checks overlap instead of waiting
    // for one another.
    for (MenuItem &i : items) running.push_back(linkOnly ? checkMenuLink(std::move(i)) : validateMenuItem(std::move(i)));
    QList<MenuItem> out;
    // Awaited in the order they were started, so the result keeps the order of the input whichever
    // check ends first.
    for (auto &t : running) out << co_await std::move(t);
    co_return out;
}

QCoro::Task<QList<MenuItem>> Menus::checkedDefaultContacts() {
    VESK_AWAIT_AS(const QList<MenuItem> checked, validateAll(buildDefaultContactMenus(), true));
    co_return filterShown(checked);
}

QList<MenuGroup> Menus::mainMenuGroups() const {
    // The built-in menu follows the review switch at each use.
    if (m_mainIsDefault) return buildDefaultMainMenu();
    return m_mainGroups;
}

// An unknown route comes back unchanged and then serves as the title itself.
QString lookupMenuTitleKey(const QString &route) {
    for (const Row &r : titleRows())
        if (r.spellings.contains(route)) return r.value;
    return route;
}

// Tries the text as a name first, then as a number. The range check keeps the number within
// Unicode's code points, and so within int, before the cast. An unknown name or a number without a
// counterpart gives an invalid variant, which callers take as no icon.
QVariant lookupMenuIcon(const QString &text) {
    for (const IconRow &r : iconRows())
        if (r.spellings.contains(text))
            return QVariantMap{{QStringLiteral("codePoint"), int(r.icon)}, {QStringLiteral("mirrored"), r.mirrored}};
    // A number is an icon in the configuration's own numbering.
    if (const auto n = parseWholeNumber(text); n && *n > 0 && *n <= 0x10FFFF)
        if (const auto icon = iconForConfiguredNumber(int(*n)))
            return QVariantMap{{QStringLiteral("codePoint"), int(*icon)}, {QStringLiteral("mirrored"), false}};
    return {};
}

// An icon is settled once it is a map with a code point; names and numbers as the configuration
// writes them are not.
bool isMaterialIcon(const QVariant &icon) {
    return icon.typeId() == QMetaType::QVariantMap && icon.toMap().contains(QStringLiteral("codePoint"));
}

// One matching tag is enough, and an empty list matches nobody. Tags are compared literally with
// platform, channel and bundle, then in normalised form with the review switch and the user type.
bool Menus::audienceMatches(const QVariantList &tags) const {
    const std::optional<QString> type = m_deps.account.userType();
    const QString bundleId = m_deps.context.bundleID().value_or(QString());
    for (const QVariant &t : tags) {
        const QString tag = textOf(t);
        if (tag == QLatin1String("macos") || tag == AppContext::channel() || (!bundleId.isEmpty() && tag == bundleId))
            return true;
        const QString norm = normaliseTag(tag);
        if (norm == QLatin1String("appreview") && m_deps.config.appReviewSwitch()) return true;
        // Without a known user type neither the type nor the signed-in state can be judged, so the
        // remaining rules are skipped for this tag.
        if (!type) continue;
        // The check for an empty tag keeps one without letters from matching a user type without
        // letters.
        if (!norm.isEmpty() && norm == normaliseTag(*type)) return true;
        // Guests and anonymous users count as logged out; every other known type counts as logged
        // in.
        const bool loggedOut = *type == QLatin1String("guest") || *type == QLatin1String("anonymous");
        if (norm == (loggedOut ? QLatin1String("loggedout") : QLatin1String("loggedin"))) return true;
    }
    return false;
}

// Edits the item in place and returns the same object, so callers copy or keep it while it lives.
// Icon and title are looked up by the original route, which must happen before a contact link
// replaces the route further down.
MenuItem &Menus::normaliseMenuItem(MenuItem &item) const {
    const QString route = item.contains(kRoute) ? textOf(item.value(kRoute)) : QString();
    item.insert(kRoute, route);

    // The entry's own icon wins, as a finished map or as a name or number; the route's icon is the
    // fallback. With neither, the key is removed, which tells checkMenuLink() to test the route as
    // a link.
    QVariant icon;
    if (item.contains(kIcon) && isMaterialIcon(item.value(kIcon))) icon = item.value(kIcon);
    else if (item.contains(kIcon) && !item.value(kIcon).isNull()) icon = lookupMenuIcon(textOf(item.value(kIcon)));
    if (!icon.isValid()) icon = lookupMenuIcon(route);
    if (icon.isValid()) item.insert(kIcon, icon);
    else item.remove(kIcon);

    // A title given by the configuration stands even when it is empty, which then excludes the
    // entry below.
    const QString title = item.contains(kTitle) ? textOf(item.value(kTitle)) : lookupMenuTitleKey(route);
    item.insert(kTitle, m_deps.context.fillTemplate(title));

    // The comparison uses the route saved at the top, not the item's current one. Without a
    // configured link the route stays as it is, but the entry is still marked external and so gets
    // its link checked.
    for (const Row &r : contactLinkRows()) {
        if (!r.spellings.contains(route)) continue;
        if (const auto link = m_deps.config.value(r.value)) item.insert(kRoute, *link);
        item.insert(kExternal, true);
        break;
    }

    if (item.contains(QStringLiteral("color"))) {
        const QVariant c = item.value(QStringLiteral("color"));
        // The number is read as alpha, red, green, blue, so "0xFF0000FF" is opaque blue. A colour
        // that is already a QColor goes through its number unchanged, and unreadable text drops
        // the key so that the theme's colour applies.
        const auto n = c.typeId() == QMetaType::QColor ? std::optional<qint64>(c.value<QColor>().rgba()) : parseWholeNumber(textOf(c));
        if (n) item.insert(QStringLiteral("color"), QColor::fromRgba(QRgb(quint32(*n))));
        else item.remove(QStringLiteral("color"));
    }
    // Stored as a double because buildMenuItems() accepts no other type: "18" becomes 18.0, and
    // text that is not a number drops the key.
    if (item.contains(QStringLiteral("font_size"))) {
        bool ok = false;
        const double size = textOf(item.value(QStringLiteral("font_size"))).toDouble(&ok);
        if (ok) item.insert(QStringLiteral("font_size"), size);
        else item.remove(QStringLiteral("font_size"));
    }

    // The mark is always worked out here; a value that came with the configuration does not count.
    // From here on the rules can only add it, so a later rule never brings back an entry that an
    // earlier one hid.
    item.remove(kExcluded);
    if (item.value(kTitle).toString().isEmpty() || item.value(kRoute).toString() == QLatin1String("menu"))
        item.insert(kExcluded, true);
    if (item.contains(QStringLiteral("exclude"))) {
        const QVariantList tags = asList(item.value(QStringLiteral("exclude")));
        item.insert(QStringLiteral("exclude"), tags);
        if (audienceMatches(tags)) item.insert(kExcluded, true);
    }
    if (item.contains(QStringLiteral("include"))) {
        const QVariantList tags = asList(item.value(QStringLiteral("include")));
        item.insert(QStringLiteral("include"), tags);
        // An empty "include" list matches nobody and hides the entry, while an empty "exclude"
        // list hides nothing.
        if (!audienceMatches(tags)) item.insert(kExcluded, true);
    }
    if (isVersionOutOfRange(item.value(QStringLiteral("max_version")), item.value(QStringLiteral("min_version")),
                            m_deps.context.version().value_or(QString())))
        item.insert(kExcluded, true);
    return item;
}

// Sets "valid_route" for external entries and for those without an icon. An entry with an icon
// that is not external passes through untouched, with no link check.
QCoro::Task<MenuItem> Menus::checkMenuLink(MenuItem item) {
    const QString route = item.value(kRoute).toString();
    // Any value but a boolean false counts as external, and the check replaces a "valid_route" the
    // configuration may have set.
    if (item.contains(kExternal) && !isFalse(item.value(kExternal))) {
        VESK_AWAIT_AS(const bool valid, m_deps.urls.canOpenUrl(route, false, UrlOrigin::Config));
        item.insert(kValid, valid);
    }
    if (!isMaterialIcon(item.value(kIcon))) {
        item.remove(kIcon);
        // An external entry already has its answer from above, so the route is not checked twice.
        if (!item.contains(kValid)) {
            VESK_AWAIT_AS(const bool valid, m_deps.urls.canOpenUrl(route, false, UrlOrigin::Config));
            item.insert(kValid, valid);
        }
        // A route that opens gets the general link icon; one that does not stays without an icon.
        if (isTrue(item.value(kValid)))
            item.insert(kIcon, QVariantMap{{QStringLiteral("codePoint"), int(MaterialIcon::Link)}, {QStringLiteral("mirrored"), false}});
    }
    co_return item;
}

QCoro::Task<MenuItem> Menus::validateMenuItem(MenuItem item) {
    normaliseMenuItem(item);
    VESK_AWAIT_AS(MenuItem checked, checkMenuLink(std::move(item)));
    co_return checked;
}

// A value that is not a list gives an empty group, which the loader drops. An entry that is not an
// object throws, and since this is a coroutine the caller meets the exception at its co_await.
QCoro::Task<MenuGroup> Menus::validateMenuGroup(QVariant value) {
    QList<MenuItem> entries;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &v : value.toList()) {
            if (v.typeId() != QMetaType::QVariantMap) throw std::invalid_argument("menu entry is not an object");
            entries << v.toMap();
        }
    }
    VESK_AWAIT_AS(const QList<MenuItem> checked, validateAll(entries, false));
    MenuGroup out;
    // Unlike filterShown(), this keeps entries whose link failed: the main menu draws them, and
    // buildMenuItems() makes them inert.
    for (const MenuItem &i : checked)
        if (!isTrue(i.value(kExcluded))) out << i;
    co_return out;
}

// None of these routes is in contactLinkRows(), so they keep their names and get no link check;
// without a "valid_route" mark they stay tappable. The list is built anew at each call and so
// follows the current configuration.
QList<MenuGroup> Menus::buildDefaultMainMenu() const {
    auto group = [this](const QStringList &routes) {
        MenuGroup g;
        for (const QString &r : routes) {
            MenuItem item{{kRoute, r}};
            g << normaliseMenuItem(item);
        }
        return g;
    };
    QStringList second{QStringLiteral("store")};
    if (!m_deps.config.appReviewSwitch()) second << QStringLiteral("redeem");
    return {group({QStringLiteral("account")}), group(second), group({QStringLiteral("share"), QStringLiteral("refer")}),
            group({QStringLiteral("contact"), QStringLiteral("topSites"), QStringLiteral("setting"), QStringLiteral("about")})};
}

// Normalised only: routes with a configured link already carry it here, but whether it opens is
// settled in checkedDefaultContacts().
QList<MenuItem> Menus::buildDefaultContactMenus() const {
    QList<MenuItem> out;
    for (const char *r : {"notice", "faq", "liveChat", "telegram", "telegramGroup", "website", "backupDomain", "featureRequest",
                          "bugReport"}) {
        MenuItem item{{kRoute, QString::fromLatin1(r)}};
        out << normaliseMenuItem(item);
    }
    return out;
}

// A menu list from its JSON text: every entry must be an object; those that
// validate and are shown remain.
QCoro::Task<QList<MenuItem>> Menus::validateShownItems(QString text) {
    QList<MenuItem> entries;
    for (const QJsonValue &v : decodeArray(text)) {
        if (!v.isObject()) throw std::invalid_argument("menu entry is not an object");
        entries << v.toObject().toVariantMap();
    }
    QCoro::Task<QList<MenuItem>> validated = validateAll(entries, false);
    const QList<MenuItem> all = co_await std::move(validated);
    const QList<MenuItem> shown = filterShown(all);
    co_return shown;
}

// A missing text and a failed one both publish an empty list, so an earlier app-bar menu does not
// linger.
QCoro::Task<> Menus::loadAppBarMenus(std::optional<QString> text) {
    const quint64 run = beginRun(AppBar);
    QList<MenuItem> result;
    try {
        if (text) {
            QCoro::Task<QList<MenuItem>> shown = validateShownItems(*text);
            result = co_await std::move(shown);
        }
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("App-bar menu not loaded: ") + QString::fromUtf8(e.what()));
        result.clear(); // the built-in app-bar menu is empty
    }
    // Asked after the last co_await: nothing suspends between this check and the assignment, so no
    // other run can slip in between on this thread.
    if (!mayPublish(AppBar, run)) co_return;
    m_appBar = result;
    emit changed();
}

// One bad entry in any group rejects the whole text and brings back the built-in menu, so a
// half-read menu is never published.
QCoro::Task<> Menus::loadMainMenuGroups(std::optional<QString> text) {
    const quint64 run = beginRun(MainGroups);
    std::optional<QList<MenuGroup>> result;
    try {
        if (text) {
            const QJsonArray array = decodeArray(*text);
            std::vector<QCoro::Task<MenuGroup>> running;
            for (const QJsonValue &v : array) running.push_back(validateMenuGroup(v.toVariant()));
            QList<MenuGroup> groups;
            std::exception_ptr failure;
            // Every group is awaited even after one has failed; the first failure is kept and
            // rethrown once the loop is done.
            for (auto &t : running) {
                try {
                    MenuGroup g = co_await std::move(t);
                    if (!g.isEmpty()) groups << g;
                } catch (const std::exception &) {
                    if (!failure) failure = std::current_exception();
                }
            }
            if (failure) std::rethrow_exception(failure);
            result = groups;
        }
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Main menu not loaded: ") + QString::fromUtf8(e.what()));
        result.reset();
    }
    if (!mayPublish(MainGroups, run)) co_return;
    // "[]" is a valid text and publishes an empty menu; only a missing or failed text switches to
    // the built-in one, which mainMenuGroups() builds on demand.
    m_mainIsDefault = !result.has_value();
    m_mainGroups = result.value_or(QList<MenuGroup>());
    emit changed();
}

QCoro::Task<> Menus::loadContactMenus(std::optional<QString> text) {
    const quint64 run = beginRun(Contact);
    std::optional<QList<MenuItem>> result;
    try {
        if (text) {
            QCoro::Task<QList<MenuItem>> shown = validateShownItems(*text);
            result = co_await std::move(shown);
        }
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Contact menu not loaded: ") + QString::fromUtf8(e.what()));
        result.reset();
    }
    // Stands outside the catch block because C++ allows no co_await in a handler; the empty result
    // carries the failure, or the missing text, to this point.
    if (!result) {
        VESK_AWAIT_AS(result, checkedDefaultContacts());
    }
    if (!mayPublish(Contact, run)) co_return;
    m_contact = *result;
    emit changed();
}

// Each text is read now and handed over by value, so a load works on the configuration as it was
// at this call. The loads do not wait for one another, and calling this again while they run is
// settled by mayPublish().
void Menus::buildMenus() {
    m_tasks.start(loadAppBarMenus(m_deps.config.value(QStringLiteral("home_appbar_action_menus"))));
    m_tasks.start(loadMainMenuGroups(m_deps.config.value(QStringLiteral("menu_regions"))));
    m_tasks.start(loadContactMenus(m_deps.config.value(QStringLiteral("contact_menus"))));
}

} // namespace vesk
