#include "platform/filesecurestorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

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
} // namespace

FileSecureStorage::FileSecureStorage(QString account, QString folder)
    : m_account(std::move(account)), m_folder(std::move(folder)), m_path(m_folder + QLatin1Char('/') + safeFileName(m_account)) {}

QJsonObject FileSecureStorage::load() const {
    QFile f(m_path);
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly)) throw SecureStorageError("secure value file unreadable");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) throw SecureStorageError("secure value file damaged");
    return doc.object();
}

void FileSecureStorage::save(const QJsonObject &values) const {
    if (!QDir().mkpath(m_folder)) throw SecureStorageError("secure value folder cannot be created");
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Written beside the old file and renamed over it, so a failed write
    // leaves the previous values whole.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) throw SecureStorageError("secure value file cannot be written");
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
    if (!f.commit()) throw SecureStorageError("secure value file cannot be written");
}

QCoro::Task<std::optional<QString>> FileSecureStorage::read(const QString &key) {
    const QJsonObject values = load();
    const QJsonValue v = values.value(key);
    if (!v.isString()) co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<> FileSecureStorage::write(const QString &key, const QString &value) {
    QJsonObject values = load();
    values.insert(key, value);
    save(values);
    co_return;
}

QCoro::Task<> FileSecureStorage::remove(const QString &key) {
    QJsonObject values = load();
    if (!values.contains(key)) co_return;
    values.remove(key);
    save(values);
    co_return;
}

} // namespace vesk
