/*
 * Turns the loosely typed parameters of a navigation into the argument map of one screen.
 * RouteParams::from picks a single source, the extra map or the query string, and text, flag and
 * optionalInt then read values from it by one set of rules, so both sources look alike to the code
 * that follows. buildRouteArguments branches on the route name and either builds the map itself or
 * goes through a parse function and that struct's toMap. Phone numbers take a longer path, in
 * which the dial code and the country are worked out from each other. The replaceable dial code
 * lookup is the state shared between calls.
 */
#include "app/shell/routeargs.h"

#include "app/shell/navdeps.h"
#include "app/foundation/versionrules.h"

#include <QHash>
#include <QUrlQuery>

#include <stdexcept>

namespace vesk {

namespace {
const QString kPhone = QStringLiteral("phone");

// Dial codes of the phone input's country list; where several countries
// share a code the list's first entry for it is the one kept.
const QHash<QString, QString> &builtinDialCodes() {
    // Built on the first call and kept for the life of the process, so the iterators
    // lookupDialCode takes from it stay valid.
    static const QHash<QString, QString> table = [] {
        const char *pairs[][2] = {
            {"+1", "US"},   {"+7", "RU"},   {"+20", "EG"},  {"+27", "ZA"},  {"+30", "GR"},  {"+31", "NL"},
            {"+32", "BE"},  {"+33", "FR"},  {"+34", "ES"},  {"+36", "HU"},  {"+39", "IT"},  {"+40", "RO"},
            {"+41", "CH"},  {"+43", "AT"},  {"+44", "GB"},  {"+45", "DK"},  {"+46", "SE"},  {"+47", "NO"},
            {"+48", "PL"},  {"+49", "DE"},  {"+51", "PE"},  {"+52", "MX"},  {"+53", "CU"},  {"+54", "AR"},
            {"+55", "BR"},  {"+56", "CL"},  {"+57", "CO"},  {"+58", "VE"},  {"+60", "MY"},  {"+61", "AU"},
            {"+62", "ID"},  {"+63", "PH"},  {"+64", "NZ"},  {"+65", "SG"},  {"+66", "TH"},  {"+81", "JP"},
            {"+82", "KR"},  {"+84", "VN"},  {"+86", "CN"},  {"+90", "TR"},  {"+91", "IN"},  {"+92", "PK"},
            {"+93", "AF"},  {"+94", "LK"},  {"+95", "MM"},  {"+98", "IR"},  {"+212", "MA"}, {"+213", "DZ"},
            {"+216", "TN"}, {"+218", "LY"}, {"+234", "NG"}, {"+254", "KE"}, {"+351", "PT"}, {"+352", "LU"},
            {"+353", "IE"}, {"+354", "IS"}, {"+358", "FI"}, {"+359", "BG"}, {"+370", "LT"}, {"+371", "LV"},
            {"+372", "EE"}, {"+380", "UA"}, {"+381", "RS"}, {"+385", "HR"}, {"+386", "SI"}, {"+420", "CZ"},
            {"+421", "SK"}, {"+852", "HK"}, {"+853", "MO"}, {"+855", "KH"}, {"+856", "LA"}, {"+880", "BD"},
            {"+886", "TW"}, {"+960", "MV"}, {"+961", "LB"}, {"+962", "JO"}, {"+963", "SY"}, {"+964", "IQ"},
            {"+965", "KW"}, {"+966", "SA"}, {"+971", "AE"}, {"+972", "IL"}, {"+974", "QA"}, {"+976", "MN"},
            {"+977", "NP"}, {"+1684", "AS"}, {"+1264", "AI"}, {"+1268", "AG"}, {"+1242", "BS"}, {"+1246", "BB"},
            {"+1441", "BM"}, {"+1345", "KY"}, {"+1876", "JM"}, {"+1787", "PR"}, {"+1868", "TT"},
        };
        QHash<QString, QString> t;
        // insert replaces the value of an existing key, so a second row for the same code would
        // win over the first; the rows above have distinct codes.
        for (const auto &p : pairs) t.insert(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
        return t;
    }();
    return table;
}

// Holds the one process-wide override behind a reference, which setDialCodeLookup assigns through.
// It starts as an empty function, and empty means that the built-in table is used. There is no
// lock around it.
DialCodeLookup &customLookup() {
    static DialCodeLookup lookup;
    return lookup;
}

qint64 parseWholeNumber(const QString &text, bool *ok) {
    return text.trimmed().isEmpty() ? (*ok = false, 0) : text.toLongLong(ok, 10);
}

// Missing, blank, non-decimal and out-of-range texts all become none, so "12" gives 12 while
// "12.5" and "abc" give nothing. Callers choose their own default.
std::optional<qint64> optionalInt(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 n = parseWholeNumber(*text, &ok);
    if (!ok) return std::nullopt;
    return n;
}

// A missing value becomes an invalid QVariant rather than a dropped key, so the maps keep the same
// keys whether or not a parameter was given.
QVariant opt(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant opt(const std::optional<bool> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant opt(const std::optional<qint64> &v) { return v ? QVariant(*v) : QVariant(); }

// A value with no text form, such as a nested map or list, comes out as an empty string and not as
// missing.
QString textOf(const QVariant &v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// prev is read only from an extra map: links and query strings cannot set it.
QString prevOf(const RouteParams &p, const QString &fallback) {
    if (p.fromExtra) {
        if (auto prev = p.text(QStringLiteral("prev"))) return *prev;
    }
    return fallback;
}

// Yields either a map with phoneNumber, dialCode and countryCode or an invalid QVariant when no
// phone was given. A map handed over in the extra passes through unchanged, without the dial code
// matching that plain text gets.
QVariant phoneArg(const RouteParams &p) {
    const QVariant raw = p.values.value(kPhone);
    if (raw.typeId() == QMetaType::QVariantMap && p.fromExtra) return raw; // already a phone value
    auto args = makePhoneRouteArgs(p.text(kPhone), p.text(QStringLiteral("isoCode")), p.text(QStringLiteral("dialCode")));
    return args ? QVariant(args->toMap()) : QVariant();
}
} // namespace

// The two sources are never merged: once the extra is a map, even an empty one, the query of the
// location is ignored.
RouteParams RouteParams::from(const QUrl &location, const QVariant &extra) {
    RouteParams p;
    if (extra.typeId() == QMetaType::QVariantMap) {
        p.values = extra.toMap();
        p.fromExtra = true;
        return p;
    }
    const QUrlQuery query(location);
    // The first of several equal keys wins, so "?type=vip&type=regular" gives "vip". QUrlQuery
    // leaves a plus sign as it is, which lets "phone=+44..." keep its prefix.
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        if (!p.values.contains(item.first)) p.values.insert(item.first, item.second);
    return p;
}

// An invalid or null value counts as missing, just like an absent key. A key that is present with
// empty text is not missing, so the overload with a fallback returns the empty text for it.
std::optional<QString> RouteParams::text(const QString &key) const {
    const auto it = values.constFind(key);
    if (it == values.constEnd() || !it->isValid() || it->isNull()) return std::nullopt;
    return textOf(*it);
}

QString RouteParams::text(const QString &key, const QString &fallback) const { return text(key).value_or(fallback); }

// Goes through the text form, so a real bool in an extra and the word "true" in a link are judged
// by the same rule.
std::optional<bool> RouteParams::flag(const QString &key) const {
    const auto t = text(key);
    if (!t) return std::nullopt;
    return isTruthy(*t);
}

QVariantMap PhoneRouteArgs::toMap() const {
    return {{QStringLiteral("phoneNumber"), opt(phoneNumber)},
            {QStringLiteral("dialCode"), opt(dialCode)},
            {QStringLiteral("countryCode"), opt(countryCode)}};
}

void setDialCodeLookup(DialCodeLookup lookup) { customLookup() = std::move(lookup); }

// The plus sign is added when absent, so "44" and "+44" find the same entry. An installed lookup
// replaces the built-in table altogether: when it finds nothing, the table is not tried as a
// second choice.
std::optional<QString> lookupDialCode(const QString &dialCode) {
    QString code = dialCode;
    if (!code.startsWith(QLatin1Char('+'))) code.prepend(QLatin1Char('+'));
    if (customLookup()) return customLookup()(code);
    const auto it = builtinDialCodes().constFind(code);
    if (it == builtinDialCodes().constEnd()) return std::nullopt;
    return *it;
}

// Returns none only when there is no phone. Otherwise it completes the number with its prefix and
// then looks for a dial code whose country agrees with isoCode. A number without a leading plus
// and without a dial code is passed on as given, with isoCode as its country.
std::optional<PhoneRouteArgs> makePhoneRouteArgs(const std::optional<QString> &phone, const std::optional<QString> &isoCode,
                                                 const std::optional<QString> &dialCodeIn) {
    if (!phone) return std::nullopt;
    QString number = *phone;
    std::optional<QString> dial = dialCodeIn;
    std::optional<QString> country = isoCode;
    if (dial && !dial->startsWith(QLatin1Char('+'))) dial = QLatin1Char('+') + *dial;
    // A national number gets the dial code in front: "7911" with "44" becomes "+447911". A number
    // that already starts with a plus is left alone, otherwise it would carry two prefixes.
    if (dial && !number.startsWith(QLatin1Char('+'))) number = *dial + number;
    if (number.startsWith(QLatin1Char('+'))) {
        // With no usable dial code the search starts from the first five characters, a plus and
        // four digits, which is the length of the longest codes in the built-in table, such as
        // +1684. A given code that the number does not start with is discarded here.
        if (!dial || !number.startsWith(*dial)) dial = number.left(std::min<qsizetype>(5, number.length()));
        std::optional<QString> found = lookupDialCode(*dial);
        // Tries ever shorter prefixes until one belongs to the wanted country. For +1684555 the
        // country AS matches +1684 at once, while US goes on through +168 and +16 to +1.
        while (!dial->isEmpty()) {
            if (found && country && *found == *country) break;
            dial->chop(1);
            found = dial->isEmpty() ? std::nullopt : lookupDialCode(*dial);
            // With no isoCode, a hit after shortening supplies the country, and the next pass
            // stops on it: +447911 is tried as +4479, +447 and +44, which gives GB.
            if (found && !country) country = found;
        }
        // Shortened to nothing, no code was accepted. With the built-in table, a number starting
        // +1416 and isoCode CA ends here, because +1 maps to US; the country stays CA and the dial
        // code is left out.
        if (dial->isEmpty()) dial.reset();
    }
    PhoneRouteArgs out;
    out.phoneNumber = number;
    out.dialCode = dial;
    out.countryCode = country;
    return out;
}

QVariantMap PlanRouteArgs::toMap() const {
    return {{QStringLiteral("type"), opt(type)}, {QStringLiteral("vip"), vip},
            {QStringLiteral("showIAP"), showIAP}, {QStringLiteral("id"), opt(id)},
            {QStringLiteral("pid"), opt(pid)},   {QStringLiteral("devices"), opt(devices)}};
}

QVariantMap PendingPayment::toMap() const {
    return {{QStringLiteral("orderId"), orderId}, {QStringLiteral("payUrl"), payUrl},
            {QStringLiteral("qrCode"), qrCode},   {QStringLiteral("method"), method},
            {QStringLiteral("amount"), amount},   {QStringLiteral("expire"), opt(expire)},
            {QStringLiteral("deadline"), deadline}};
}

QVariantMap PaymentStatusArgs::toMap() const {
    return {{QStringLiteral("status"), status}, {QStringLiteral("link"), opt(link)},
            {QStringLiteral("success"), opt(success)}};
}

PlanRouteArgs parsePlanRouteArgs(const RouteParams &p) {
    PlanRouteArgs a;
    a.type = p.text(QStringLiteral("type"));
    a.vip = a.type && *a.type == QLatin1String("vip");
    // The app store mode decides only when the parameter is missing; an explicit value overrides
    // it in either direction.
    a.showIAP = p.flag(QStringLiteral("showIAP")).value_or(NavDeps::instance().appStoreMode());
    a.id = p.text(QStringLiteral("id"));
    a.pid = p.text(QStringLiteral("pid"));
    a.devices = optionalInt(p.text(QStringLiteral("devices")));
    return a;
}

// Merges two forms of input: single parameters, as a link carries them, and a "payment" map inside
// an extra. Passing now in makes the deadline reproducible.
PendingPayment parsePendingPayment(const RouteParams &p, const QDateTime &now) {
    QVariantMap textMap;
    auto put = [&](const QString &key, const std::optional<QString> &v) {
        if (v) textMap.insert(key, *v);
    };
    put(QStringLiteral("oid"), p.text(QStringLiteral("oid")));
    put(QStringLiteral("method"), p.text(QStringLiteral("method")));
    put(QStringLiteral("amount"), p.text(QStringLiteral("amount")));
    put(QStringLiteral("expire"), p.text(QStringLiteral("expire")));
    auto payurl = p.text(QStringLiteral("payurl"));
    // "url" is another name for "payurl" and is read only when "payurl" is missing.
    put(QStringLiteral("payurl"), payurl ? payurl : p.text(QStringLiteral("url")));
    put(QStringLiteral("mode"), p.text(QStringLiteral("mode")));

    QVariantMap payment = textMap;
    const QVariant given = p.values.value(QStringLiteral("payment"));
    if (given.typeId() == QMetaType::QVariantMap) {
        payment = given.toMap();
        // Single parameters win over the same keys of the payment map, and keys found only in the
        // map survive.
        for (auto it = textMap.cbegin(); it != textMap.cend(); ++it) payment.insert(it.key(), it.value());
    }
    const RouteParams pay{payment, true};

    // An explicit "qrcode" decides; without it, the mode counts, in any letter case. The mode
    // comes from the single parameters, not from the payment map.
    const bool qrMode = p.flag(QStringLiteral("qrcode"))
                            .value_or(textMap.value(QStringLiteral("mode")).toString().toLower() == QLatin1String("qrcode"));
    PendingPayment out;
    out.orderId = pay.text(QStringLiteral("oid"), QString());
    out.payUrl = pay.text(QStringLiteral("payurl"), QString());
    // Without a URL there is nothing to encode, so the QR form is switched off whatever was asked
    // for.
    out.qrCode = qrMode && !out.payUrl.isEmpty();
    out.method = pay.text(QStringLiteral("method"), QString()).toLower();
    out.amount = optionalInt(pay.text(QStringLiteral("amount"), QStringLiteral("0"))).value_or(0);
    out.expire = optionalInt(pay.text(QStringLiteral("expire")));
    // The deadline falls one minute before the expiry, which is counted in minutes: 15 gives 14
    // minutes, or 840 seconds from now. A missing or unreadable expiry counts as 6 and gives 5
    // minutes, while out.expire itself stays empty.
    out.deadline = now.addSecs((out.expire.value_or(6) - 1) * 60).toMSecsSinceEpoch();
    return out;
}

PaymentStatusArgs parsePaymentStatusArgs(const RouteParams &p) {
    PaymentStatusArgs a;
    a.status = p.text(QStringLiteral("status"), QStringLiteral("not_receive"));
    a.link = p.text(QStringLiteral("link"));
    if (!a.link) a.link = p.text(QStringLiteral("url"));
    a.success = p.flag(QStringLiteral("success"));
    return a;
}

int nodeListInitialTab(const std::optional<QString> &type) {
    if (type == QStringLiteral("regular")) return 1;
    if (type == QStringLiteral("vip")) return 2;
    return 0;
}

// Names are matched exactly and case matters. A route added to the table of routes also needs a
// branch here or a place in noArgs, or else it ends in the throw at the bottom.
QVariantMap buildRouteArguments(const QString &route, const RouteParams &p) {
    const QString name = QStringLiteral("name");
    if (route == QLatin1String("login")) {
        return {{name, opt(p.text(name))}, {QStringLiteral("password"), opt(p.text(QStringLiteral("password")))},
                {QStringLiteral("prev"), prevOf(p, QStringLiteral("login"))}};
    }
    if (route == QLatin1String("code") || route == QLatin1String("register")) {
        const bool reg = route == QLatin1String("register");
        QVariantMap m{{QStringLiteral("type"), p.text(QStringLiteral("type"), QStringLiteral("register"))},
                      {name, p.text(name, QString())},
                      {QStringLiteral("prev"), prevOf(p, route)},
                      {kPhone, phoneArg(p)}};
        std::optional<bool> isPhone = p.flag(QStringLiteral("isPhone"));
        // When registration is not told which kind it is, it counts as by phone only if there is a
        // number and no name. For the "code" route a missing isPhone stays missing.
        if (reg && !isPhone) {
            const QVariant phone = m.value(kPhone);
            const bool hasNumber = phone.isValid() && !phone.toMap().value(QStringLiteral("phoneNumber")).toString().isEmpty();
            isPhone = m.value(name).toString().isEmpty() && hasNumber;
        }
        m.insert(QStringLiteral("isPhone"), opt(isPhone));
        if (reg) {
            std::optional<QString> code = p.text(QStringLiteral("code"));
            // Separators are dropped, so "12-34 56" becomes "123456". A code without digits
            // becomes empty text, which still differs from no code at all.
            if (code) {
                QString digits;
                for (QChar c : *code)
                    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
                code = digits;
            }
            m.insert(QStringLiteral("code"), opt(code));
            m.insert(QStringLiteral("referral"), opt(p.text(QStringLiteral("referral"))));
            m.insert(QStringLiteral("sub"), opt(p.flag(QStringLiteral("sub"))));
        }
        return m;
    }
    if (route == QLatin1String("nodes")) {
        const auto type = p.text(QStringLiteral("type"));
        return {{QStringLiteral("type"), opt(type)}, {QStringLiteral("initialTab"), nodeListInitialTab(type)}};
    }
    if (route == QLatin1String("store")) return parsePlanRouteArgs(p).toMap();
    if (route == QLatin1String("paymentPending")) return parsePendingPayment(p).toMap();
    if (route == QLatin1String("paymentStatus")) return parsePaymentStatusArgs(p).toMap();
    if (route == QLatin1String("redeem")) return {{QStringLiteral("code"), opt(p.text(QStringLiteral("code")))}};
    if (route == QLatin1String("faq"))
        return {{QStringLiteral("title"), opt(p.text(QStringLiteral("title")))},
                {QStringLiteral("contain"), p.flag(QStringLiteral("contain")).value_or(false)}};
    if (route == QLatin1String("topSites")) return {{QStringLiteral("shownAfterConnecting"), false}};
    if (route == QLatin1String("unbind")) {
        QVariantMap m;
        if (p.fromExtra) {
            const QVariant tokens = p.values.value(QStringLiteral("tokens"));
            // The list is taken whole or not at all: one element that is not a map leaves the key
            // out, whereas an empty list passes.
            bool allMaps = tokens.typeId() == QMetaType::QVariantList;
            if (allMaps)
                for (const QVariant &t : tokens.toList()) allMaps = allMaps && t.typeId() == QMetaType::QVariantMap;
            if (allMaps) m.insert(QStringLiteral("tokens"), tokens);
            // This is a live object and not text, which is why it can come only from an extra.
            const QVariant login = p.values.value(QStringLiteral("login"));
            if (login.isValid() && login.canConvert<QObject *>()) m.insert(QStringLiteral("login"), login);
        }
        return m;
    }
    if (route == QLatin1String("about"))
        return {{QStringLiteral("logo"), navFillTemplate(QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png"))}};
    static const QStringList noArgs{QStringLiteral("init"),  QStringLiteral("home"),    QStringLiteral("menu"),
                                    QStringLiteral("account"), QStringLiteral("share"), QStringLiteral("shareHistory"),
                                    QStringLiteral("refer"), QStringLiteral("contact"), QStringLiteral("setting"),
                                    QStringLiteral("languages"), QStringLiteral("country")};
    if (noArgs.contains(route)) return {};
    throw std::invalid_argument("unknown route");
}

} // namespace vesk
