#include "app/foundation/securevaluestore.h"

#include "app/foundation/securecipher.h"

#include "app/foundation/deploymentsettings.h"
#include "app/foundation/logsink.h"
#include "platform/memorysecurestorage.h"
#include "platform/securestorage.h"
#include "platform/systemsecurestorage.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonParseError>
#include <QStandardPaths>

#include <memory>

namespace vesk {

SecureValueStore::SecureValueStore(QByteArray appKey, StorageFactory factory)
    : m_key(std::move(appKey)), m_factory(std::move(factory)) {}

void SecureValueStore::openFor(const QString &appWord) {
    // The item stays on this machine and is readable once the session is
    // unlocked: the Secret Service's own rules give exactly that.
    m_storage = m_factory(appWord + QStringLiteral("_app_config_service"));
}

QString SecureValueStore::encrypt(const QString &text) const { return encryptSecureTextWithKey(text, m_key); }

QString SecureValueStore::decrypt(const QString &text, const std::optional<QString> &padding) const {
    return decryptSecureTextWithKey(text, m_key, padding);
}

QCoro::Task<> SecureValueStore::write(QString key, std::optional<QString> value, int retries) {
    // Without an application key nothing can be enciphered; leave whatever a
    // properly configured run stored in place rather than wiping it.
    if (m_key.isEmpty()) co_return;
    std::optional<QString> stored;
    if (value) {
        const QString enciphered = encrypt(*value);
        if (!enciphered.isEmpty()) stored = enciphered;
    }
    // Held for the whole write: reopening for another app word must not end it.
    const std::shared_ptr<SecureStorage> store = m_storage;
    if (!store) co_return;
    for (int attempt = 0; attempt <= std::max(retries, 0); ++attempt) {
        try {
            // One replacing write: the old text stays until the new one is in.
            if (stored)
                co_await store->write(key, *stored);
            else
                co_await store->remove(key);
            co_return;
        } catch (const std::exception &e) {
            // Tried again at once; the key name is no secret, the value is never said.
            logMessage(QStringLiteral("Secure write of %1 failed: %2").arg(key, QString::fromUtf8(e.what())));
        }
    }
}

QCoro::Task<std::optional<QString>> SecureValueStore::read(QString key, int retries) {
    if (m_key.isEmpty()) co_return std::nullopt;
    const std::shared_ptr<SecureStorage> store = m_storage;
    if (!store) co_return std::nullopt;
    for (int attempt = 0; attempt <= std::max(retries, 0); ++attempt) {
        try {
            const auto found = co_await store->read(key);
            if (!found) co_return std::nullopt;
            co_return decrypt(*found);
        } catch (const std::exception &e) {
            logMessage(QStringLiteral("Secure read of %1 failed: %2").arg(key, QString::fromUtf8(e.what())));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonValue>> SecureValueStore::readJson(QString key) {
    const auto text = co_await read(key);
    if (!text) co_return std::nullopt;
    // Wrapped in a list so that a bare number or text decodes as well.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text->toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) co_return std::nullopt;
    co_return doc.array().at(0);
}

QCoro::Task<> SecureValueStore::remove(QString key) {
    const std::shared_ptr<SecureStorage> store = m_storage;
    if (!store) co_return;
    try {
        co_await store->remove(key);
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Secure removal of %1 failed: %2").arg(key, QString::fromUtf8(e.what())));
    }
}

bool SecureValueStore::keepsSecrets() const { return m_storage && !m_storage->isPlainFile(); }

SecureValueStore::StorageFactory systemSecureStorageFactory(const DeploymentSettings &settings) {
    // Development runs and tests may keep away from the desktop's keychain.
    const QString forced = settings.development(QStringLiteral("secure_storage"));
    return [forced](const QString &account) -> std::shared_ptr<SecureStorage> {
        if (forced == QLatin1String("memory")) return std::make_shared<MemorySecureStorage>(account);
        auto backend = SystemSecureStorage::Backend::Automatic;
        if (forced == QLatin1String("file")) backend = SystemSecureStorage::Backend::File;
        QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vesk");
        return std::make_shared<SystemSecureStorage>(account, folder + QStringLiteral("/secure"), backend,
                                                     [](const QString &line) { logMessage(line); });
    };
}

} // namespace vesk
