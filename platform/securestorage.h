#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vesk {

// Key/value storage of already-encrypted texts under one keychain account.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QString account() const = 0;
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<> write(const QString &key, const QString &value) = 0; // throws on failure
    virtual QCoro::Task<> remove(const QString &key) = 0;
};

} // namespace vesk
