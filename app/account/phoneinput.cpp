/*
 * Keeps a phone number, its country and the text of the number field in step while the user types
 * or picks a country. Configuration gives the allowed and priority countries, which setCountries
 * turns into the picker's ordered list. An edit goes from editNumber, which reads the text as a
 * number, through report to applyPhoneInputChange, which decides whether the field must be
 * rewritten and where the caret lands. The value, field text and caret are shared by these steps,
 * and one changed signal announces them together once all are set.
 */
#include "app/account/phoneinput.h"

#include "app/foundation/configvalues.h"
#include "platform/flagsource.h"
#include "platform/phonenumbers.h"

#include <algorithm>

namespace vesk {

namespace {

// Codes are uppercased because they are later compared exactly with the picker's codes. An absent
// value and an empty one both give an empty list; a caller that must tell them apart checks the
// value first.
QStringList countryList(const std::optional<QString> &value) {
    QStringList out;
    if (!value) return out;
    // An empty part names no country.
    for (const QString &part : value->toUpper().split(QLatin1Char('|')))
        if (!part.isEmpty()) out << part;
    return out;
}

QString digitsOf(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

} // namespace

QString PhoneValue::national() const {
    // "+86138" with dial code "+86" gives "138". A number that does not start with the dial code
    // is returned whole, its plus sign included.
    if (international.startsWith(dialCode)) return international.mid(dialCode.size());
    return international;
}

QVariantMap PhoneValue::toRouteMap() const {
    return {{QStringLiteral("phoneNumber"), international}, {QStringLiteral("dialCode"), dialCode}, {QStringLiteral("countryCode"), isoCode}};
}

std::optional<PhoneValue> PhoneValue::fromRouteMap(const QVariant &value) {
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap m = value.toMap();
    return PhoneValue{m.value(QStringLiteral("phoneNumber")).toString(), m.value(QStringLiteral("dialCode")).toString(),
                      m.value(QStringLiteral("countryCode")).toString().toUpper()};
}

QStringList allowedPhoneCountries(const ConfigValues &config) {
    const auto value = config.value(QStringLiteral("phone_countries"));
    // Absent and empty differ here: absent allows CN alone, while an empty value gives an empty
    // list, which orderPhoneCountries takes as no restriction.
    return value ? countryList(value) : QStringList{QStringLiteral("CN")};
}

QStringList priorityPhoneCountries(const ConfigValues &config, const QStringList &allowed) {
    // A restricted list is its own priority order, so "phone_countries_priority" counts only when
    // every country is allowed.
    if (!allowed.isEmpty()) return allowed;
    const auto value = config.value(QStringLiteral("phone_countries_priority"));
    if (value) return countryList(value);
    return {QStringLiteral("CN"), QStringLiteral("HK"), QStringLiteral("TW"), QStringLiteral("JP"), QStringLiteral("US"),
            QStringLiteral("KR"), QStringLiteral("GB"), QStringLiteral("AU"), QStringLiteral("CA")};
}

QList<PhoneCountryEntry> orderPhoneCountries(QList<PhoneCountryEntry> all, const QStringList &allowed, const QStringList &priority) {
    if (!allowed.isEmpty()) all.removeIf([&](const PhoneCountryEntry &c) { return !allowed.contains(c.isoCode); });
    const auto rank = [&](const PhoneCountryEntry &c) {
        const qsizetype at = priority.indexOf(c.isoCode);
        // Countries without priority share one rank just past the last priority, which places them
        // behind all the others.
        return at < 0 ? priority.size() : at;
    };
    std::stable_sort(all.begin(), all.end(), [&](const PhoneCountryEntry &a, const PhoneCountryEntry &b) {
        const qsizetype ra = rank(a), rb = rank(b);
        if (ra != rb) return ra < rb;
        // Dial codes are compared only among countries without priority, and as text, so "+44"
        // comes before "+7". Other ties count as equal, and the stable sort leaves them in their
        // incoming order.
        return ra == priority.size() && a.dialCode < b.dialCode;
    });
    return all;
}

QString currentRegionCode(const QString &code) {
    static const QHash<QString, QString> retired{{QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
                                                 {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
                                                 {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")}};
    return retired.value(code, code);
}

PhoneValue initialPhoneCountry(const ConfigValues &config, const std::optional<PhoneValue> &routePhone, const QStringList &allowed,
                               const QString &localeRegion) {
    if (!routePhone) {
        const auto configured = config.value(QStringLiteral("default_iso_code"));
        // Only the locale's region goes through the table of retired codes; a configured code is
        // just uppercased. The dial code stays empty here and is filled in by
        // PhoneInputState::setValue.
        return PhoneValue{{}, {}, configured ? configured->toUpper() : currentRegionCode(localeRegion.toUpper())};
    }
    if (!allowed.isEmpty() && !allowed.contains(routePhone->isoCode)) return PhoneValue{{}, {}, allowed.first()};
    return *routePhone;
}

PhoneFieldUpdate applyPhoneInputChange(const PhoneValue &reported, const QString &fieldText, int caret) {
    const QString national = reported.national();
    if (fieldText == national) return {reported, std::nullopt, caret};
    // The number was read with the field's leading digits as its dial code. The field keeps its
    // text, and the value takes all of it after the dial code: "8613" under "+86" becomes
    // "+868613".
    if (reported.international == QLatin1Char('+') + fieldText)
        return {PhoneValue{reported.dialCode + fieldText, reported.dialCode, reported.isoCode}, std::nullopt, caret};
    // The field will be rewritten, so the caret is placed anew: count the characters before it
    // other than spaces and plus signs, then step back until both texts agree up to that point.
    // For "138 00" with the caret at 5 and national "13800", the count is 4, but "138 " differs
    // from "1380", so the caret lands at 3.
    int n = 0;
    for (int i = 0; i < std::min<int>(caret, int(fieldText.size())); ++i)
        if (!fieldText.at(i).isSpace() && fieldText.at(i) != QLatin1Char('+')) ++n;
    n = std::min<int>(n, int(national.size()));
    while (n > 0 && QStringView(fieldText).left(n) != QStringView(national).left(n)) --n;
    return {reported, national, n};
}

// The number reader and the flag source are held by reference, so both must outlive this object.
PhoneInputState::PhoneInputState(const PhoneNumbers &phones, FlagSource &flags, QString language, QObject *parent)
    : QObject(parent), m_phones(phones), m_flags(flags), m_language(std::move(language)) {}

QString PhoneInputState::flagOf(const QString &isoCode) const {
    const std::optional<QUrl> url = m_flags.flagUrl(isoCode);
    return url ? url->toString() : QString();
}

QString PhoneInputState::flag() const { return flagOf(m_value.isoCode); }

void PhoneInputState::setSearch(const QString &text) {
    // Setting the same text again stays silent, so a two-way binding does not set off another
    // round of updates.
    if (text == m_search) return;
    m_search = text;
    emit changed();
}

QVariantList PhoneInputState::countries() const {
    const QString needle = m_search.trimmed();
    QVariantList out;
    for (const PhoneCountryEntry &c : m_countries) {
        // Name and dial code match on any part, the country code only as a whole: "de" finds DE by
        // its code and Sweden by its name.
        if (!needle.isEmpty() && !c.name.contains(needle, Qt::CaseInsensitive) && !c.dialCode.contains(needle) &&
            c.isoCode.compare(needle, Qt::CaseInsensitive) != 0)
            continue;
        out << QVariantMap{{QStringLiteral("isoCode"), c.isoCode}, {QStringLiteral("dialCode"), c.dialCode},
                           {QStringLiteral("name"), c.name}, {QStringLiteral("flag"), flagOf(c.isoCode)}};
    }
    return out;
}

void PhoneInputState::setCountries(const QStringList &allowed, const QStringList &priority) {
    QList<PhoneCountryEntry> all;
    for (const PhoneCountry &c : m_phones.countries(m_language)) all << PhoneCountryEntry{c.isoCode, c.dialCode, c.name};
    m_countries = orderPhoneCountries(std::move(all), allowed, priority);
    emit changed();
}

void PhoneInputState::setValue(const PhoneValue &value) {
    m_value = value;
    // A value with only a country takes the country's dial code.
    if (m_value.dialCode.isEmpty()) m_value.dialCode = m_phones.dialCode(m_value.isoCode).value_or(QString());
    m_number = m_value.international.isEmpty() ? QString() : m_value.national();
    // The caret goes to the end of the new number, ready for further typing.
    m_caret = int(m_number.size());
    emit changed();
}

void PhoneInputState::editNumber(const QString &text, int caret) {
    m_number = text;
    m_caret = caret;
    // What the input reports: the number read for the chosen country, or
    // the digits under its dial code while they are no number yet.
    PhoneValue reported{m_value.dialCode + digitsOf(text), m_value.dialCode, m_value.isoCode};
    // Without this an emptied field would leave the bare dial code behind as if it were a number.
    if (digitsOf(text).isEmpty()) reported.international.clear();
    // A number that can be read replaces all three parts, so the text typed may also change the
    // chosen country.
    if (const auto parsed = m_phones.parse(text, m_value.isoCode))
        reported = PhoneValue{parsed->international, parsed->dialCode, parsed->isoCode};
    report(reported);
}

void PhoneInputState::report(const PhoneValue &reported) {
    // Works on the field text and caret as they stand, so editNumber must store both before it
    // calls this.
    const PhoneFieldUpdate update = applyPhoneInputChange(reported, m_number, m_caret);
    m_value = update.value;
    if (update.text) {
        m_number = *update.text;
        m_caret = update.caret;
    }
    emit changed();
}

void PhoneInputState::chooseCountry(const QString &isoCode) {
    const QString dial = m_phones.dialCode(isoCode).value_or(QString());
    const QString digits = digitsOf(m_number);
    // The field's digits move under the new dial code without being read again: "650" under "+1"
    // gives "+1650". Field text and caret stay as they are, and a country with no known dial code
    // leaves that part empty.
    m_value = PhoneValue{digits.isEmpty() ? QString() : dial + digits, dial, isoCode.toUpper()};
    emit changed();
}

} // namespace vesk
