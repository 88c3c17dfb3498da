/*
 * Reads, writes and removes secrets with one qtkeychain job per call. Each method builds its job
 * with makeJob(), awaits it in run(), then inspects the job's error: a missing entry is an
 * ordinary result for read() and remove(), and other errors are thrown by fail(). The method owns
 * the job across the wait, since the error and text are read afterwards.
 */
#include "platform/secretservicestorage.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <qt6keychain/keychain.h>

#include <memory>

namespace vesk {

namespace {
const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

// The awaiting coroutine can resume from within the job's own finished signal, where a direct
// delete would destroy the sender during its emission.
struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template <class J> std::unique_ptr<J, JobDeleter> makeJob(const QString &service, const QString &key) {
    std::unique_ptr<J, JobDeleter> job(new J(service));
    // Otherwise the job would delete itself after finishing, while the unique_ptr still owns it.
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a clear-text store
    job->setKey(key);
    return job;
}

QCoro::Task<> run(QKeychain::Job *job) {
    // The wait is set up before start(), so a job that finishes at once is not missed.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

[[noreturn]] void fail(const QKeychain::Job &job, const char *what) {
    if (job.error() == QKeychain::NoBackendAvailable) throw SecretServiceStorage::Unavailable(what);
    // The library's message may name the key; keep it out of the error text.
    throw SecureStorageError(what);
}
} // namespace

bool SecretServiceStorage::available() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    if (bus.interface()->isServiceRegistered(kSecretsName).value()) return true;
    const QDBusReply<QStringList> activatable =
        bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kSecretsName);
}

QCoro::Task<std::optional<QString>> SecretServiceStorage::read(const QString &key) {
    // The job takes the key before the first suspension; the reference is not used after it.
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_account, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) fail(*job, "keychain read failed");
    co_return job->textData();
}

QCoro::Task<> SecretServiceStorage::write(const QString &key, const QString &value) {
    // Storing an item with the same attributes replaces it in one step.
    auto job = makeJob<QKeychain::WritePasswordJob>(m_account, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) fail(*job, "keychain write failed");
}

QCoro::Task<> SecretServiceStorage::remove(const QString &key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_account, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return;
    if (job->error() != QKeychain::NoError) fail(*job, "keychain delete failed");
}

} // namespace vesk
