#pragma once
#include "platform/securestorage.h"

namespace vesk {

// Secure storage in the desktop's Secret Service (through qtkeychain): the
// account is the keychain service name, each key one item under it.
class SecretServiceStorage : public SecureStorage {
public:
    explicit SecretServiceStorage(QString account) : m_account(std::move(account)) {}

    // Whether a Secret Service answers on the session bus (running or activatable).
    static bool available();

    QString account() const override { return m_account; }
    bool isPlainFile() const override { return false; }
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

    // Thrown when the keychain library finds no Secret Service after all.
    class Unavailable : public SecureStorageError {
    public:
        using SecureStorageError::SecureStorageError;
    };

private:
    QString m_account;
};

} // namespace vesk
