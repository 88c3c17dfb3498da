#pragma once
#include "platform/securestorage.h"

#include <functional>
#include <memory>

namespace vesk {

// The Linux secure storage: the Secret Service when one answers on the session
// bus, else a user-private file in the application's data folder. The choice
// is made at the first call and said once per process through `notice`.
class SystemSecureStorage : public SecureStorage {
public:
    enum class Backend { Automatic, SecretService, File };

    SystemSecureStorage(QString account, QString fileFolder, Backend backend = Backend::Automatic,
                        std::function<void(const QString &)> notice = {});
    ~SystemSecureStorage() override;

    QString account() const override { return m_account; }
    // Undecided counts as a file: nothing secret is kept before the keychain answered.
    bool isPlainFile() const override { return m_backend != Backend::SecretService; }
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

    // The backend in use; Automatic until the first call decided.
    Backend backend() const { return m_backend; }

private:
    SecureStorage &target();
    void fallBackToFile();
    QString m_account;
    QString m_fileFolder;
    Backend m_backend;
    std::function<void(const QString &)> m_notice;
    std::unique_ptr<SecureStorage> m_target;
};

} // namespace vesk
