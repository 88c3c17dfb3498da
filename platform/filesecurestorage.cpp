#include "platform/filesecurestorage.h"
#include "platform/fileworker.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <memory>

namespace vesk {

namespace {
// The account becomes part of a file name: keep only a plain word of it.
QString safeFileName(const QString &account) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    QString name = account;
    name.replace(unsafe, QStringLiteral("_"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name.prepend(QLatin1Char('_'));
    return name + QStringLiteral(".json");
}

// What a job on the worker hands back: the error is thrown on the caller's
// thread, where the caller awaits it.
struct FileJobOutcome {
    std::optional<QString> value;
    QString error;
};

// The job's error travels in its outcome, to be thrown where it is awaited.
template <typename Job>
QFuture<FileJobOutcome> onFileWorkerGuarded(Job job) {
    return onFileWorker([job = std::move(job)]() mutable {
        FileJobOutcome outcome;
        try {
            outcome = job();
        } catch (const std::exception &e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        return outcome;
    });
}

QJsonObject loadValues(const QString &path) {
    QFile f(path);
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly)) throw SecureStorageError("secure value file unreadable");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) throw SecureStorageError("secure value file damaged");
    return doc.object();
}

void saveValues(const QString &folder, const QString &path, const QJsonObject &values) {
    if (!QDir().mkpath(folder)) throw SecureStorageError("secure value folder cannot be created");
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Written beside the old file and renamed over it, so a failed write
    // leaves the previous values whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw SecureStorageError("secure value file cannot be written");
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
    if (!f.commit()) throw SecureStorageError("secure value file cannot be written");
}

QCoro::Task<std::optional<QString>> awaitOutcome(QFuture<FileJobOutcome> future) {
    FileJobOutcome outcome = co_await future;
    if (!outcome.error.isEmpty()) throw SecureStorageError(outcome.error.toStdString());
    co_return outcome.value;
}
} // namespace

FileSecureStorage::FileSecureStorage(QString account, QString folder)
    : m_account(std::move(account)), m_folder(std::move(folder)), m_path(m_folder + QLatin1Char('/') + safeFileName(m_account)) {}

// The jobs hold copies of what they need, never this storage: it may be gone
// by the time the worker reaches them. Each awaited task is named first: g++
// 12 can destroy a temporary of an awaited expression twice.
QCoro::Task<std::optional<QString>> FileSecureStorage::read(const QString &key) {
    auto job = awaitOutcome(onFileWorkerGuarded([path = m_path, key] {
        const QJsonValue v = loadValues(path).value(key);
        return FileJobOutcome{v.isString() ? std::optional<QString>(v.toString()) : std::nullopt, {}};
    }));
    std::optional<QString> value = co_await std::move(job);
    co_return value;
}

QCoro::Task<> FileSecureStorage::write(const QString &key, const QString &value) {
    auto job = awaitOutcome(onFileWorkerGuarded([folder = m_folder, path = m_path, key, value] {
        QJsonObject values = loadValues(path);
        values.insert(key, value);
        saveValues(folder, path, values);
        return FileJobOutcome{};
    }));
    co_await std::move(job);
}

QCoro::Task<> FileSecureStorage::remove(const QString &key) {
    auto job = awaitOutcome(onFileWorkerGuarded([folder = m_folder, path = m_path, key] {
        QJsonObject values = loadValues(path);
        if (values.contains(key)) {
            values.remove(key);
            saveValues(folder, path, values);
        }
        return FileJobOutcome{};
    }));
    co_await std::move(job);
}

} // namespace vesk
