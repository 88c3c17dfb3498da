#include "app/foundation/securevaluestore.h"

#include "app/foundation/deploymentsettings.h"
#include "app/foundation/logsink.h"
#include "platform/memorysecurestorage.h"
#include "platform/securestorage.h"
#include "platform/systemsecurestorage.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonParseError>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace vesk {

namespace {

constexpr int kIvSize = 16;
constexpr int kIvTextLength = 24;

// AES-256 in counter mode; the IV is the first 128-bit counter block and is
// incremented as one big-endian number, which is what EVP_aes_256_ctr does.
std::optional<QByteArray> ctrTransform(const QByteArray &input, const QByteArray &key, const QByteArray &iv) {
    if (key.size() != 32 || iv.size() != kIvSize) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1)
        return std::nullopt;
    QByteArray out(input.size() + kIvSize, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    if (!input.isEmpty()) {
        if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                              reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
            return std::nullopt;
        total = len;
    }
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1) return std::nullopt;
    total += len;
    out.truncate(total);
    return out;
}

QByteArray pkcs7Pad(const QByteArray &plain) {
    const int pad = kIvSize - int(plain.size() % kIvSize);
    return plain + QByteArray(pad, char(pad));
}

std::optional<QByteArray> pkcs7Unpad(const QByteArray &padded) {
    if (padded.isEmpty() || padded.size() % kIvSize != 0) return std::nullopt;
    const int pad = static_cast<unsigned char>(padded.back());
    if (pad < 1 || pad > kIvSize) return std::nullopt;
    for (qsizetype i = padded.size() - pad; i < padded.size(); ++i)
        if (static_cast<unsigned char>(padded[i]) != pad) return std::nullopt;
    return padded.left(padded.size() - pad);
}

std::optional<QByteArray> strictBase64(const QByteArray &text) {
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

} // namespace

QString encryptSecureTextWithKey(const QString &text, const QByteArray &key) {
    QByteArray iv(kIvSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), kIvSize) != 1) return {};
    const auto cipher = ctrTransform(pkcs7Pad(text.toUtf8()), key, iv);
    if (!cipher) return {};
    return QString::fromLatin1(iv.toBase64() + cipher->toBase64());
}

QString decryptSecureTextWithKey(const QString &text, const QByteArray &key, const std::optional<QString> &padding) {
    if (text.length() < kIvTextLength) return {};
    if (padding && *padding != QLatin1String("PKCS7")) return {};
    const QByteArray latin = text.toLatin1();
    if (QString::fromLatin1(latin) != text) return {}; // not Base64 at all
    const auto iv = strictBase64(latin.left(kIvTextLength));
    const auto cipher = strictBase64(latin.mid(kIvTextLength));
    if (!iv || !cipher || iv->size() != kIvSize) return {};
    const auto plain = ctrTransform(*cipher, key, *iv);
    if (!plain) return {};
    if (!padding) return QString::fromUtf8(*plain);
    const auto unpadded = pkcs7Unpad(*plain);
    if (!unpadded) return {};
    return QString::fromUtf8(*unpadded);
}

SecureValueStore::SecureValueStore(QByteArray appKey, StorageFactory factory)
    : m_key(std::move(appKey)), m_factory(std::move(factory)) {}

void SecureValueStore::openFor(const QString &appWord) {
    // The item stays on this machine and is readable once the session is
    // unlocked: the Secret Service's own rules give exactly that.
    m_storage = m_factory(appWord + QStringLiteral("_app_config_service"));
}

QString SecureValueStore::encrypt(const QString &text) const { return encryptSecureTextWithKey(text, m_key); }

QString SecureValueStore::decrypt(const QString &text, const std::optional<QString> &padding) const {
    return decryptSecureTextWithKey(text, m_key, padding);
}

QCoro::Task<> SecureValueStore::write(QString key, std::optional<QString> value, int retries) {
    // Without an application key nothing can be enciphered; leave whatever a
    // properly configured run stored in place rather than wiping it.
    if (m_key.isEmpty()) co_return;
    std::optional<QString> stored;
    if (value) {
        const QString enciphered = encrypt(*value);
        if (!enciphered.isEmpty()) stored = enciphered;
    }
    // Held for the whole write: reopening for another app word must not end it.
    const std::shared_ptr<SecureStorage> store = m_storage;
    if (!store) co_return;
    for (int attempt = 0; attempt <= std::max(retries, 0); ++attempt) {
        try {
            // One replacing write: the old text stays until the new one is in.
            if (stored)
                co_await store->write(key, *stored);
            else
                co_await store->remove(key);
            co_return;
        } catch (const std::exception &e) {
            // Tried again at once; the key name is no secret, the value is never said.
            logMessage(QStringLiteral("Secure write of %1 failed: %2").arg(key, QString::fromUtf8(e.what())));
        }
    }
}

QCoro::Task<std::optional<QString>> SecureValueStore::read(QString key, int retries) {
    if (m_key.isEmpty()) co_return std::nullopt;
    const std::shared_ptr<SecureStorage> store = m_storage;
    if (!store) co_return std::nullopt;
    for (int attempt = 0; attempt <= std::max(retries, 0); ++attempt) {
        try {
            const auto found = co_await store->read(key);
            if (!found) co_return std::nullopt;
            co_return decrypt(*found);
        } catch (const std::exception &e) {
            logMessage(QStringLiteral("Secure read of %1 failed: %2").arg(key, QString::fromUtf8(e.what())));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonValue>> SecureValueStore::readJson(QString key) {
    const auto text = co_await read(key);
    if (!text) co_return std::nullopt;
    // Wrapped in a list so that a bare number or text decodes as well.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text->toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) co_return std::nullopt;
    co_return doc.array().at(0);
}

QCoro::Task<> SecureValueStore::remove(QString key) {
    const std::shared_ptr<SecureStorage> store = m_storage;
    if (!store) co_return;
    try {
        co_await store->remove(key);
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Secure removal of %1 failed: %2").arg(key, QString::fromUtf8(e.what())));
    }
}

bool SecureValueStore::keepsSecrets() const { return m_storage && !m_storage->isPlainFile(); }

SecureValueStore::StorageFactory systemSecureStorageFactory(const DeploymentSettings &settings) {
    // Development runs and tests may keep away from the desktop's keychain.
    const QString forced = settings.development(QStringLiteral("secure_storage"));
    return [forced](const QString &account) -> std::shared_ptr<SecureStorage> {
        if (forced == QLatin1String("memory")) return std::make_shared<MemorySecureStorage>(account);
        auto backend = SystemSecureStorage::Backend::Automatic;
        if (forced == QLatin1String("file")) backend = SystemSecureStorage::Backend::File;
        QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vesk");
        return std::make_shared<SystemSecureStorage>(account, folder + QStringLiteral("/secure"), backend,
                                                     [](const QString &line) { logMessage(line); });
    };
}

} // namespace vesk
