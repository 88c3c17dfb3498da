#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vesk {

// Small texts kept encrypted in the keychain-backed secure storage of the
// ServiceRegistry. Each stored text is the Base64 of a fresh 16-byte IV
// (24 characters) followed by the Base64 of the AES-256-CTR cipher text of the
// PKCS7-padded UTF-8 value, under the application key of the deployment
// settings. None of these operations fails towards its caller.

// Stores a text, or removes the key when the value is absent. A failed keychain
// call runs the write again, up to `retries` more times.
QCoro::Task<> writeSecureValue(QString key, std::optional<QString> value, int retries = 5);

// The plain text under a key; absent when the key holds nothing or cannot be
// read. A text that cannot be deciphered reads as the empty text.
QCoro::Task<std::optional<QString>> readSecureValue(QString key, int retries = 5);

// readSecureValue, JSON-decoded; absent when nothing is stored or anything fails.
QCoro::Task<std::optional<QJsonValue>> readSecureJson(QString key);

// Removes a key with one keychain call, without retries.
QCoro::Task<> deleteSecureValue(QString key);

// The stored form of a text; the empty text on any failure.
QString encryptSecureText(const QString &text);

// The plain text of a stored text; the empty text on any failure. An absent
// padding name deciphers without removing padding.
QString decryptSecureText(const QString &text, const std::optional<QString> &padding = QStringLiteral("PKCS7"));

// The same under an explicit 32-byte key (tests and interoperability checks).
QString encryptSecureTextWithKey(const QString &text, const QByteArray &key);
QString decryptSecureTextWithKey(const QString &text, const QByteArray &key,
                                 const std::optional<QString> &padding = QStringLiteral("PKCS7"));

} // namespace vesk
