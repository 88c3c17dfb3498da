#pragma once
#include "platform/securestorage.h"

#include <QHash>

namespace vesk {

// Secure storage that keeps values in memory only: for tests.
class MemorySecureStorage : public SecureStorage {
public:
    explicit MemorySecureStorage(QString account) : m_account(std::move(account)) {}
    QString account() const override { return m_account; }
    QCoro::Task<std::optional<QString>> read(const QString &key) override {
        auto it = m_values.find(key);
        if (it == m_values.end()) co_return std::nullopt;
        co_return it.value();
    }
    QCoro::Task<> write(const QString &key, const QString &value) override {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString &key) override {
        m_values.remove(key);
        co_return;
    }
    const QHash<QString, QString> &values() const { return m_values; }

private:
    QString m_account;
    QHash<QString, QString> m_values;
};

} // namespace vesk
