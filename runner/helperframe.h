#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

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

// A frame as the runner reads it: the answer to its call "id" with the
// helper's result list, or an error answer (no result). None when the frame
// is no answer: an id that is not a whole number of the safe range, or a
// result that is not a list. The connection is then broken.
struct HelperReply {
    qint64 id = 0;
    std::optional<QJsonArray> result;
};
std::optional<HelperReply> readHelperReply(const QJsonObject &frame);

// A frame as the helper reads it: the call's id as sent, the operation and
// its text arguments (any other value reads as the empty text).
struct HelperRequest {
    QJsonValue id;
    QString op;
    QStringList args;
};
HelperRequest readHelperRequest(const QJsonObject &frame);

} // namespace vesk
