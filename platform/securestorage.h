#pragma once
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vesk {

// A keychain call that did not complete; the caller decides whether to retry.
class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Key/value storage of already-encrypted texts under one keychain account.
// A write replaces the stored text in one step, so a failed write leaves the
// previous text in place. Every call throws SecureStorageError on failure;
// removing a key that holds nothing is not a failure. Implementations copy
// their arguments before they first suspend.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QString account() const = 0;
    // True when the texts end up in a plain file rather than a keychain:
    // secrets the user could type again (a password) are then not kept.
    virtual bool isPlainFile() const = 0;
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<> remove(const QString &key) = 0;
};

} // namespace vesk
