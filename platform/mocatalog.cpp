#include "platform/mocatalog.h"

namespace vesk {

namespace {

constexpr quint32 kMagic = 0x950412deU;
constexpr qint64 kHeaderSize = 28; // magic, revision, count, two table offsets, hash size and offset

class Reader {
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    qint64 size() const { return m_data.size(); }

    // Callers have checked that offset + 4 <= size().
    quint32 word(qint64 offset, bool bigEndian) const {
        const auto *p = reinterpret_cast<const unsigned char *>(m_data.constData()) + offset;
        if (bigEndian) return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
        return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | quint32(p[0]);
    }

    // The string a table entry describes, cut at its first NUL (the plural
    // forms that follow are not used); none when it does not lie within the
    // data followed by its terminating NUL.
    std::optional<QByteArray> string(qint64 entry, bool bigEndian) const {
        const qint64 length = word(entry, bigEndian);
        const qint64 offset = word(entry + 4, bigEndian);
        if (offset + length >= size() || m_data.at(offset + length) != '\0') return std::nullopt;
        const char *begin = m_data.constData() + offset;
        const qsizetype nul = QByteArrayView(begin, length).indexOf('\0');
        return QByteArray(begin, nul < 0 ? length : nul);
    }

private:
    const QByteArray &m_data;
};

} // namespace

std::optional<QHash<QByteArray, QByteArray>> parseMoCatalog(const QByteArray &data) {
    const Reader reader(data);
    if (reader.size() < kHeaderSize) return std::nullopt;

    bool bigEndian = false;
    if (reader.word(0, false) == kMagic) bigEndian = false;
    else if (reader.word(0, true) == kMagic) bigEndian = true;
    else return std::nullopt;

    // Major revisions 0 and 1 share this layout; a later one may not.
    const quint32 revision = reader.word(4, bigEndian);
    if ((revision >> 16) > 1) return std::nullopt;

    const qint64 count = reader.word(8, bigEndian);
    const qint64 originals = reader.word(12, bigEndian);
    const qint64 translations = reader.word(16, bigEndian);
    // 64-bit arithmetic: no 32-bit count or offset can overflow it.
    if (originals + count * 8 > reader.size() || translations + count * 8 > reader.size()) return std::nullopt;

    QHash<QByteArray, QByteArray> messages;
    messages.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const std::optional<QByteArray> original = reader.string(originals + i * 8, bigEndian);
        const std::optional<QByteArray> translation = reader.string(translations + i * 8, bigEndian);
        if (!original || !translation) return std::nullopt;
        if (original->isEmpty() || translation->isEmpty()) continue;
        messages.insert(*original, *translation);
    }
    return messages;
}

} // namespace vesk
