#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace vesk {

class ConfigValues;
class LocalisationController;

// What the login sends and remembers for a typed identifier: a phone number
// goes with the configured dial prefix and bare digits, anything else is an
// e-mail address as typed (trimmed).
struct LoginIdentifier {
    QString kind;       // "phone" or "email"
    QString sent;       // the value of the "name" query key
    QString remembered; // the value kept under the secure key "username"
};
LoginIdentifier loginIdentifier(const ConfigValues &config, const QString &typed);

// The readable message of a refused account check or sign-in: a known
// reason through the translation tables, any other reason verbatim.
QString loginRefusalMessage(const LocalisationController &l10n, const QString &kind, const std::optional<QString> &reason);
// The message of an empty identifier or password.
QString loginRequiredFieldsMessage(const LocalisationController &l10n, const QString &kind);

// The domains offered after the at sign, each with its leading "@":
// "@(a.com|b.com)" and "a.com|b.com" give the same list.
QStringList emailDomainSuggestions(const ConfigValues &config);
// The suggestions for the field's text: those containing the text from its
// first at sign on, without the one equal to it; none without an at sign.
QStringList matchingDomainSuggestions(const QStringList &all, const QString &text);

// The last-use line of a device entry: the key and its "last_used"
// parameter; a date that is missing, unreadable or before 2000 (local) is
// "unavailable".
struct DeviceLastUsed {
    QString key;
    QString lastUsed;
};
DeviceLastUsed deviceLastUsed(const QVariant &lastUsed);

} // namespace vesk
