#pragma once
#include "platform/securestorage.h"

#include <QHash>

namespace vesk {

// Secure storage that keeps values in memory only: for tests. Failures can be
// scripted to exercise the callers' retry paths.
class MemorySecureStorage : public SecureStorage {
public:
    explicit MemorySecureStorage(QString account) : m_account(std::move(account)) {}
    QString account() const override { return m_account; }
    bool isPlainFile() const override { return false; }

    QCoro::Task<std::optional<QString>> read(const QString &key) override {
        ++m_reads;
        if (m_failReads > 0) {
            --m_failReads;
            throw SecureStorageError("read refused");
        }
        auto it = m_values.find(key);
        if (it == m_values.end()) co_return std::nullopt;
        // A copy: QCoro's co_return of an lvalue moves out of it.
        co_return std::optional<QString>(it.value());
    }
    QCoro::Task<> write(const QString &key, const QString &value) override {
        ++m_writes;
        if (m_failWrites > 0) {
            --m_failWrites;
            throw SecureStorageError("write refused");
        }
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString &key) override {
        ++m_removes;
        if (m_failRemoves > 0) {
            --m_failRemoves;
            throw SecureStorageError("remove refused");
        }
        m_values.remove(key);
        co_return;
    }

    QHash<QString, QString> &values() { return m_values; }
    // The next n calls of each kind fail.
    void failReads(int n) { m_failReads = n; }
    void failWrites(int n) { m_failWrites = n; }
    void failRemoves(int n) { m_failRemoves = n; }
    int reads() const { return m_reads; }
    int writes() const { return m_writes; }
    int removes() const { return m_removes; }

private:
    QString m_account;
    QHash<QString, QString> m_values;
    int m_failReads = 0, m_failWrites = 0, m_failRemoves = 0;
    int m_reads = 0, m_writes = 0, m_removes = 0;
};

} // namespace vesk
