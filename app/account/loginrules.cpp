/*
 * Works out what the login sends, the messages it shows and the hints it offers, from
 * configuration, typed text and server answers. The functions keep no state between calls, so
 * their order is free. The kind that loginIdentifier settles on has the form the two message
 * functions put before their translation keys, and the list from emailDomainSuggestions has the
 * form that matchingDomainSuggestions filters.
 */
#include "app/account/loginrules.h"

#include "app/account/validators.h"
#include "app/foundation/apitext.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"

#include <QDateTime>

namespace vesk {

LoginIdentifier loginIdentifier(const ConfigValues &config, const QString &typed) {
    const QString trimmed = typed.trimmed();
    // The phone check comes first and e-mail is the fallback, so text that is neither still goes
    // out as an e-mail address. With no "phone_prepend" configured, the digits 13800000000 are
    // sent as 8613800000000 but remembered without the 86.
    if (isValidPhone(config, trimmed)) {
        const QString digits = stripPhoneFormatting(config, trimmed);
        return {QStringLiteral("phone"), config.value(QStringLiteral("phone_prepend")).value_or(QStringLiteral("86")) + digits, digits};
    }
    return {QStringLiteral("email"), trimmed, trimmed};
}

QString loginRequiredFieldsMessage(const LocalisationController &l10n, const QString &kind) {
    return l10n.translateFirst({QStringLiteral("email_or_phone_login_required_fields"), kind + QStringLiteral("_login_required_fields"),
                                QStringLiteral("login_required_fields")});
}

QString loginRefusalMessage(const LocalisationController &l10n, const QString &kind, const std::optional<QString> &reason) {
    static const QStringList credentials{QStringLiteral("not found"), QStringLiteral("not found email"), QStringLiteral("not found phone"),
                                         QStringLiteral("invalid user or password")};
    const QString r = reason.value_or(QString());
    // A missing reason has become an empty text here; it matches no case and comes back as an
    // empty message.
    if (credentials.contains(r))
        return l10n.translateFirst({kind + QStringLiteral("_login_credential_invalid"), QStringLiteral("login_credential_invalid")});
    if (r == QLatin1String("invalid link")) return l10n.translate(QStringLiteral("device_limit_reached"));
    return r;
}

QStringList emailDomainSuggestions(const ConfigValues &config) {
    const std::optional<QString> list = config.value(QStringLiteral("email_whitelist"));
    if (!list)
        return {QStringLiteral("@gmail.com"), QStringLiteral("@outlook.com"), QStringLiteral("@yahoo.com"), QStringLiteral("@qq.com"),
                QStringLiteral("@163.com")};
    // Lowercasing comes before the duplicate check, so "@(A.com|b.com|a.com)" gives @a.com and
    // @b.com, in configured order.
    QString text = list->toLower();
    text.remove(QStringLiteral("@("));
    text.remove(QLatin1Char(')'));
    QStringList out;
    for (const QString &part : text.split(QLatin1Char('|'))) {
        const QString domain = QLatin1Char('@') + part;
        if (!out.contains(domain)) out << domain;
    }
    return out;
}

QStringList matchingDomainSuggestions(const QStringList &all, const QString &text) {
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0) return {};
    // The tail keeps its at sign, so "me@G" looks for "@g" and finds @gmail.com but not @qq.com.
    const QString tail = text.mid(at).toLower();
    QStringList out;
    for (const QString &s : all)
        if (s != tail && s.contains(tail)) out << s;
    return out;
}

DeviceLastUsed deviceLastUsed(const QVariant &lastUsed) {
    const std::optional<Instant> at = parseServerDate(lastUsed);
    const QDateTime local = at ? QDateTime::fromMSecsSinceEpoch(
                                     std::chrono::duration_cast<std::chrono::milliseconds>(at->time_since_epoch()).count())
                               : QDateTime();
    // The limit of 2000 also catches a zero time stamp, which would otherwise show as a date
    // around 1970.
    if (!local.isValid() || local < QDateTime(QDate(2000, 1, 1), QTime(0, 0)))
        return {QStringLiteral("device_last_used_unavailable"), QString()};
    return {QStringLiteral("device_last_used"), local.toString(QStringLiteral("yyyy/MM/dd HH:mm"))};
}

} // namespace vesk
