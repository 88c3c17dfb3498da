#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <array>

namespace vesk {

// Major, minor and revision; a missing or non-numeric part counts 0.
using VersionParts = std::array<qint64, 3>;
VersionParts parseVersion(const QString &text);

bool isVersionGreater(const QString &a, const QString &b);
// True when the application version lies outside the inclusive bounds; a
// missing (invalid or null) bound does not limit.
bool isVersionOutOfRange(const QVariant &max, const QVariant &min, const QString &appVersion);
bool isEnabledForVersion(const QString &key, const QVariantMap &map, const QString &appVersion);
// "true", "1" or "on" after lower-casing, not trimmed.
bool isTruthy(const QVariant &value);

} // namespace vesk
