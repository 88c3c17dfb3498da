#pragma once
#include "app/foundation/securecipher.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class DeploymentSettings;
class SecureStorage;

// Small texts kept encrypted in the keychain-backed secure storage. Each
// stored text is the Base64 of a fresh 16-byte IV (24 characters) followed by
// the Base64 of the AES-256-CTR cipher text of the PKCS7-padded UTF-8 value,
// under the application key of the deployment settings. None of these
// operations fails towards its caller.
class SecureValueStore {
public:
    // Makes the storage of one keychain account.
    using StorageFactory = std::function<std::shared_ptr<SecureStorage>(const QString &account)>;

    SecureValueStore(QByteArray appKey, StorageFactory factory);

    // Opens the storage of an app word: its keychain account is the word
    // followed by "_app_config_service". Until then nothing is stored or read.
    void openFor(const QString &appWord);
    std::shared_ptr<SecureStorage> storage() const { return m_storage; }
    // Whether the open storage is a keychain (not a plain file), so that a
    // password may be kept in it.
    bool keepsSecrets() const;

    // Stores a text, or removes the key when the value is absent. A failed
    // keychain call runs the write again, up to `retries` more times.
    QCoro::Task<> write(QString key, std::optional<QString> value, int retries = 5);
    // The plain text under a key; absent when the key holds nothing or cannot
    // be read. A text that cannot be deciphered reads as the empty text.
    QCoro::Task<std::optional<QString>> read(QString key, int retries = 5);
    // read(), JSON-decoded; absent when nothing is stored or anything fails.
    QCoro::Task<std::optional<QJsonValue>> readJson(QString key);
    // Removes a key with one keychain call, without retries.
    QCoro::Task<> remove(QString key);

    // The stored form of a text; the empty text on any failure.
    QString encrypt(const QString &text) const;
    // The plain text of a stored text; the empty text on any failure. An
    // absent padding name deciphers without removing padding.
    QString decrypt(const QString &text, const std::optional<QString> &padding = QStringLiteral("PKCS7")) const;

private:
    QByteArray m_key;
    StorageFactory m_factory;
    std::shared_ptr<SecureStorage> m_storage;
};

// The desktop's storage for an account: the Secret Service keychain, or the
// file or memory storage the development settings ask for.
SecureValueStore::StorageFactory systemSecureStorageFactory(const DeploymentSettings &settings);


} // namespace vesk
