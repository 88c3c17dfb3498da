/*
 * Reads dotted version texts as three numbers and settles by them whether an application version
 * lies within its bounds. The per-version switches and flags are matched as text instead.
 */
#include "app/foundation/versionrules.h"

#include <QStringList>

namespace vesk {

namespace {
bool present(const QVariant &v) { return v.isValid() && !v.isNull(); }
} // namespace

VersionParts parseVersion(const QString &text) {
    VersionParts parts{0, 0, 0};
    const QStringList pieces = text.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const qint64 n = pieces.at(i).toLongLong(&ok, 10);
        parts[i] = ok ? n : 0;
    }
    return parts;
}

// std::array compares from the first element on, so "1.10.0" is greater than "1.9.9": the second
// parts give 10 against 9.
bool isVersionGreater(const QString &a, const QString &b) { return parseVersion(a) > parseVersion(b); }

bool isVersionOutOfRange(const QVariant &max, const QVariant &min, const QString &appVersion) {
    if (present(min) && isVersionGreater(min.toString(), appVersion)) return true;
    if (present(max) && isVersionGreater(appVersion, max.toString())) return true;
    return false;
}

// Entries must equal the version text exactly: "1.2|1.3" does not enable "1.2.0", though
// parseVersion reads both as the same numbers.
bool isEnabledForVersion(const QString &key, const QVariantMap &map, const QString &appVersion) {
    if (!map.contains(key)) return false;
    const QString value = map.value(key).toString();
    if (value.toLower() == QLatin1String("all")) return true;
    return value.split(QLatin1Char('|')).contains(appVersion);
}

bool isTruthy(const QVariant &value) {
    if (!present(value)) return false;
    const QString text = value.toString().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("on");
}

} // namespace vesk
