/*
 * Encrypts and decrypts texts with a key the caller supplies. The encrypted form is the Base64 of
 * a 16-byte IV followed directly by the Base64 of the ciphertext, with no separator, so decryption
 * splits at a fixed length. Both directions use the same transform, because counter mode XORs the
 * data with a key stream. Every failure comes back as an empty string.
 */
#include "app/foundation/securecipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace vesk {

namespace {

constexpr int kIvSize = 16;
// 16 bytes make 24 Base64 characters, the last two being "==".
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
    // The spare block gives the cipher calls room beyond the input; truncate cuts the buffer to
    // the bytes actually written.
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

// Always adds at least one byte: 5 bytes get 11 bytes of value 11, and a full 16 get 16 more, so
// the last byte always tells how much to take off.
QByteArray pkcs7Pad(const QByteArray &plain) {
    const int pad = kIvSize - int(plain.size() % kIvSize);
    return plain + QByteArray(pad, char(pad));
}

// Checks the length, the range of the last byte and each padding byte before cutting, and gives
// nothing when one of them doesn't fit.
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
    // Counter mode must not reuse an IV under one key, so each call draws a new one and equal
    // texts encrypt differently.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), kIvSize) != 1) return {};
    const auto cipher = ctrTransform(pkcs7Pad(text.toUtf8()), key, iv);
    if (!cipher) return {};
    return QString::fromLatin1(iv.toBase64() + cipher->toBase64());
}

QString decryptSecureTextWithKey(const QString &text, const QByteArray &key, const std::optional<QString> &padding) {
    if (text.length() < kIvTextLength) return {};
    // Without a padding name the decrypted bytes are returned as they are; "PKCS7" has the padding
    // checked and removed, and other names are refused.
    if (padding && *padding != QLatin1String("PKCS7")) return {};
    const QByteArray latin = text.toLatin1();
    // toLatin1 replaces characters it can't hold, so a changed round trip shows there were some.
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

} // namespace vesk
