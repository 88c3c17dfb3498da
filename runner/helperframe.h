#pragma once
#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace vesk {

// The helper socket carries frames: a 4-byte big-endian length, then one
// UTF-8 JSON object of that many bytes.
constexpr qint64 kMaxHelperFrameBytes = 1024 * 1024;

QByteArray encodeHelperFrame(const QJsonObject &object);

// Splits a byte stream into frames. Once it has seen an oversized or
// malformed frame it stays broken: the connection must be closed.
class HelperFrameReader {
public:
    void append(const QByteArray &bytes);
    // The next complete frame, or none when more bytes are needed or the stream is broken.
    std::optional<QJsonObject> next();
    bool broken() const { return m_broken; }

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

} // namespace vesk
