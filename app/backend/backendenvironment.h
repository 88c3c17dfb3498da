#pragma once
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vesk {

// What backend access takes from the application core, gathered in one place
// so that tests can replace any of it. The defaults are the core's own.
struct BackendEnvironment {
    // The secure value store: plain text in, plain text out.
    std::function<QCoro::Task<std::optional<QString>>(const QString &key)> readSecureValue;
    std::function<QCoro::Task<>(const QString &key, const std::optional<QString> &value)> writeSecureValue;
    // The current language code ("en" or "zh_hans").
    std::function<QString()> language;
    // The application's version text and bundle identifier.
    std::function<QString()> version;
    std::function<QString()> bundleId;
    // Translation of a key with template values; missing keys give the key.
    std::function<QString(const QString &key, const QVariantMap &params)> translate;
    std::function<bool(const QString &key)> hasTranslation;
    // Whether the application is in the foreground.
    std::function<bool()> foreground;
};

BackendEnvironment &backendEnvironment();
// Restores the built-in defaults (tests).
void resetBackendEnvironment();

// The secure value decoded as JSON; none when absent or undecodable.
QCoro::Task<std::optional<QJsonValue>> readSecureJsonValue(const QString &key);

} // namespace vesk
