#pragma once
#include "platform/securestorage.h"

namespace vesk {

// Secure storage in one JSON file per account, readable only by the user. It
// holds the texts exactly as handed over, which the secure value store has
// already enciphered. Used where no Secret Service answers. The file is read
// and written off the calling thread; calls complete in the order made.
class FileSecureStorage : public SecureStorage {
public:
    // folder: created with owner-only rights when missing.
    FileSecureStorage(QString account, QString folder);

    QString account() const override { return m_account; }
    bool isPlainFile() const override { return true; }
    QString path() const { return m_path; }
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

private:
    QString m_account;
    QString m_folder;
    QString m_path;
};

} // namespace vesk
