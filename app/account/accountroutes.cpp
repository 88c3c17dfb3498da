/*
 * Turns the parameters of a route into the argument maps of the account pages and registers those
 * pages with the functions that build their states. A phone number passes through phoneArg and
 * makePhoneRouteArgs, which split off the dial code and settle the country with a built-in table
 * and, where that is not enough, the phone-number library. The argument functions keep no state
 * between calls; the table is built once, on first use.
 */
#include "app/account/accountroutes.h"

#include "app/account/credentialspage.h"
#include "app/account/sendcodepage.h"
#include "app/ui/screenroutes.h"
#include "platform/phonenumbers.h"

#include <QHash>

namespace vesk {

namespace {
const QString kPhone = QStringLiteral("phone");

// Dial codes of the phone input's country list; where several countries
// share a code the list's first entry for it is the one looked up.
const QHash<QString, QString> &builtinDialCodes() {
    // Built on the first call and shared afterwards, so callers may keep iterators into it.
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
        // insert() overwrites, so a code may stand in the list only once: with a second entry the
        // later country would win.
        for (const auto &p : pairs) t.insert(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
        return t;
    }();
    return table;
}

// Whether a country is dialled with the code although the table above keeps
// another country (or none) for it: "+1" is also Canada's and Puerto Rico's,
// "+44" Jersey's. The phone-number library knows every plan; it is asked
// only here, once a route carries a phone number whose given country the
// table does not name, so a start without a phone number never loads it.
bool sharesDialCode(const PhoneNumbers &phones, const QString &dialCode, const QString &country) {
    if (dialCode.size() < 2) return false; // "+" alone is no code
    // The country is upper-cased first, so "ca" and "CA" give the same answer.
    return phones.regionsForDialCode(dialCode).contains(country.toUpper());
}

// Gives an invalid QVariant when the route has no phone. A map is taken over unchanged only if it
// came as an extra; otherwise the value is built from the texts "phone", "isoCode" and "dialCode".
QVariant phoneArg(const RouteParams &p, const PhoneNumbers &phones) {
    const QVariant raw = p.values.value(kPhone);
    if (raw.typeId() == QMetaType::QVariantMap && p.fromExtra) return raw; // already a phone value
    auto args = makePhoneRouteArgs(p.text(kPhone), p.text(QStringLiteral("isoCode")), p.text(QStringLiteral("dialCode")), phones);
    return args ? QVariant(args->toMap()) : QVariant();
}
} // namespace

QVariantMap PhoneRouteArgs::toMap() const {
    return {{QStringLiteral("phoneNumber"), optionalValue(phoneNumber)},
            {QStringLiteral("dialCode"), optionalValue(dialCode)},
            {QStringLiteral("countryCode"), optionalValue(countryCode)}};
}

std::optional<QString> lookupDialCode(const QString &dialCode) {
    QString code = dialCode;
    // "49" and "+49" therefore both find DE.
    if (!code.startsWith(QLatin1Char('+'))) code.prepend(QLatin1Char('+'));
    const auto it = builtinDialCodes().constFind(code);
    if (it == builtinDialCodes().constEnd()) return std::nullopt;
    return *it;
}

// Brings the number into "+" form where a dial code allows it, then shortens the dial code from
// its end until it fits the country. Phone "151" with code "49" and country "DE" becomes "+49151",
// "+49" and "DE". Phone "+4915112345" alone starts with "+4915", passes "+491" and stops at "+49",
// which supplies DE. Without a phone there is no result at all.
std::optional<PhoneRouteArgs> makePhoneRouteArgs(const std::optional<QString> &phone, const std::optional<QString> &isoCode,
                                                 const std::optional<QString> &dialCodeIn, const PhoneNumbers &phones) {
    if (!phone) return std::nullopt;
    QString number = *phone;
    std::optional<QString> dial = dialCodeIn;
    std::optional<QString> country = isoCode;
    if (dial && !dial->startsWith(QLatin1Char('+'))) dial = QLatin1Char('+') + *dial;
    // Must follow the line that adds the "+" to the dial code, or the joined number would lack it
    // and skip the search below.
    if (dial && !number.startsWith(QLatin1Char('+'))) number = *dial + number;
    // A number with neither "+" nor a dial code skips the search and goes out as given, together
    // with the given country.
    if (number.startsWith(QLatin1Char('+'))) {
        // A dial code that does not begin the number is dropped for the number's own start: the
        // "+" and up to four digits, the length of the longest codes in the table, such as
        // "+1684". A shorter number is taken whole.
        if (!dial || !number.startsWith(*dial)) dial = number.left(std::min<qsizetype>(5, number.length()));
        std::optional<QString> found = lookupDialCode(*dial);
        while (!dial->isEmpty()) {
            // A given country keeps a code it is dialled with, whether the
            // list names it first, another country or none for that code.
            if (country && ((found && *found == *country) || sharesDialCode(phones, *dial, *country))) break;
            // Each round removes one character, so the loop ends at the latest when the code is
            // empty.
            dial->chop(1);
            found = dial->isEmpty() ? std::nullopt : lookupDialCode(*dial);
            // Only a missing country is filled in; one given by the route is never replaced by the
            // table's.
            if (found && !country) country = found;
        }
        // No prefix fitted the country. The dial code is then left out, while the number and the
        // given country are kept.
        if (dial->isEmpty()) dial.reset();
    }
    PhoneRouteArgs out;
    out.phoneNumber = number;
    out.dialCode = dial;
    out.countryCode = country;
    return out;
}

QVariantMap loginRouteArguments(const RouteParams &p) {
    const QString name = QStringLiteral("name");
    // A password never comes from a route: a link must not fill in credentials.
    return {{name, optionalValue(p.text(name))}, {QStringLiteral("prev"), routePrev(p, QStringLiteral("login"))}};
}

// Serves both steps of the account form. The name, type, phone and previous page are set for
// either route; code, referral and sub are added for "register" only. A missing type becomes
// "register" on both routes.
QVariantMap codeRouteArguments(const RouteParams &p, const QString &route, const PhoneNumbers &phones) {
    const QString name = QStringLiteral("name");
    const bool reg = route == QLatin1String("register");
    QVariantMap m{{QStringLiteral("type"), p.text(QStringLiteral("type"), QStringLiteral("register"))},
                  {name, p.text(name, QString())},
                  {QStringLiteral("prev"), routePrev(p, route)},
                  {kPhone, phoneArg(p, phones)}};
    std::optional<bool> isPhone = p.flag(QStringLiteral("isPhone"));
    if (reg && !isPhone) {
        const QVariant phone = m.value(kPhone);
        const bool hasNumber = phone.isValid() && !phone.toMap().value(QStringLiteral("phoneNumber")).toString().isEmpty();
        isPhone = m.value(name).toString().isEmpty() && hasNumber;
    }
    m.insert(QStringLiteral("isPhone"), optionalValue(isPhone));
    if (reg) {
        std::optional<QString> code = p.text(QStringLiteral("code"));
        if (code) {
            QString digits;
            for (QChar c : *code)
                if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
            code = digits;
        }
        m.insert(QStringLiteral("code"), optionalValue(code));
        m.insert(QStringLiteral("referral"), optionalValue(p.text(QStringLiteral("referral"))));
        m.insert(QStringLiteral("sub"), optionalValue(p.flag(QStringLiteral("sub"))));
    }
    return m;
}

QVariantMap unbindRouteArguments(const RouteParams &p) {
    QVariantMap m;
    // Tokens and the login object are read only from extras; without them the page gets an empty
    // map.
    if (p.fromExtra) {
        const QVariant tokens = p.values.value(QStringLiteral("tokens"));
        bool allMaps = tokens.typeId() == QMetaType::QVariantList;
        if (allMaps)
            for (const QVariant &t : tokens.toList()) allMaps = allMaps && t.typeId() == QMetaType::QVariantMap;
        if (allMaps) m.insert(QStringLiteral("tokens"), tokens);
        const QVariant login = p.values.value(QStringLiteral("login"));
        if (login.isValid() && login.canConvert<QObject *>()) m.insert(QStringLiteral("login"), login);
    }
    return m;
}

// The builders capture their dependencies by copy, since they are called for pages opened after
// this function has returned.
void registerAccountRoutes(ScreenRoutes &routes, LoginDeps login, DeviceListDeps devices, AccountFormDeps form) {
    routes.add({QStringLiteral("login"), QStringLiteral("qrc:/Vesk/LoginPage.qml"), &loginRouteArguments,
                [login](const QVariantMap &args, QObject *parent) -> QObject * { return new LoginPageState(login, args, parent); }});
    routes.add({QStringLiteral("code"), QStringLiteral("qrc:/Vesk/SendCodePage.qml"),
                [phones = &form.phones](const RouteParams &p) { return codeRouteArguments(p, QStringLiteral("code"), *phones); },
                [form](const QVariantMap &args, QObject *parent) -> QObject * { return new SendCodePageState(form, args, parent); }});
    routes.add({QStringLiteral("register"), QStringLiteral("qrc:/Vesk/CredentialsPage.qml"),
                [phones = &form.phones](const RouteParams &p) { return codeRouteArguments(p, QStringLiteral("register"), *phones); },
                [form](const QVariantMap &args, QObject *parent) -> QObject * { return new CredentialsPageState(form, args, parent); }});
    routes.add({QStringLiteral("unbind"), QStringLiteral("qrc:/Vesk/DeviceListPage.qml"), &unbindRouteArguments,
                [devices](const QVariantMap &args, QObject *parent) -> QObject * { return new DeviceListPageState(devices, args, parent); }});
}

} // namespace vesk
