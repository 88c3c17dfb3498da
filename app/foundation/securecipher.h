#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace vesk {

// The secure values' cipher under an explicit 32-byte key: AES-256 in counter
// mode with PKCS7 padding and a fresh IV, written as the Base64 IV (24
// characters) followed by the Base64 cipher text. Anything that does not
// decipher reads as the empty text.
QString encryptSecureTextWithKey(const QString &text, const QByteArray &key);
QString decryptSecureTextWithKey(const QString &text, const QByteArray &key,
                                 const std::optional<QString> &padding = QStringLiteral("PKCS7"));

} // namespace vesk
