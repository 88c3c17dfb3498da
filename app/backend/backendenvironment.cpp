#include "app/backend/backendenvironment.h"

#include "app/core/appcontext.h"
#include "app/core/packageinfo.h"
#include "app/core/serviceregistry.h"

#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonArray>

namespace vesk {

namespace {

// Until the encrypted secure value store is registered, values live for the
// process only: nothing reaches the keychain unencrypted.
QHash<QString, QString> &memoryValues() {
    static QHash<QString, QString> values;
    return values;
}

BackendEnvironment defaults() {
    BackendEnvironment env;
    env.readSecureValue = [](const QString &key) -> QCoro::Task<std::optional<QString>> {
        const auto &values = memoryValues();
        if (!values.contains(key)) co_return std::nullopt;
        co_return values.value(key);
    };
    env.writeSecureValue = [](const QString &key, const std::optional<QString> &value) -> QCoro::Task<> {
        if (value) memoryValues().insert(key, *value);
        else memoryValues().remove(key);
        co_return;
    };
    env.language = [] { return QStringLiteral("en"); };
    env.version = [] {
        if (auto info = ServiceRegistry::instance().get<PackageInfo>()) return info->version;
        return QString();
    };
    env.bundleId = [] {
        if (auto info = ServiceRegistry::instance().get<PackageInfo>()) return info->packageName;
        return QString();
    };
    env.translate = [](const QString &key, const QVariantMap &) { return key; };
    env.hasTranslation = [](const QString &) { return false; };
    env.foreground = [] {
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    return env;
}

} // namespace

BackendEnvironment &backendEnvironment() {
    static BackendEnvironment env = defaults();
    return env;
}

void resetBackendEnvironment() {
    memoryValues().clear();
    backendEnvironment() = defaults();
}

QCoro::Task<std::optional<QJsonValue>> readSecureJsonValue(const QString &key) {
    const std::optional<QString> text = co_await backendEnvironment().readSecureValue(key);
    if (!text) co_return std::nullopt;
    // Wrapped so a bare value (a number, a text) decodes like an object does.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text->toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) co_return std::nullopt;
    co_return doc.array().at(0);
}

} // namespace vesk
