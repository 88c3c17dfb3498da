/*
 * Turns JSON objects into length-prefixed frames and a received byte stream back into objects.
 * Bytes go in through append, then next is called until it gives none, since one read may hold
 * several frames or just part of one. The objects then pass through readHelperReply on the
 * runner's side or readHelperRequest on the helper's.
 */
#include "runner/helperframe.h"

#include <QJsonDocument>
#include <QtEndian>

namespace vesk {

QByteArray encodeHelperFrame(const QJsonObject &object) {
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray frame(4, Qt::Uninitialized);
    // The prefix counts the body alone: {"id":1} is 8 bytes, so the frame starts 00 00 00 08 and
    // is 12 bytes long.
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

void HelperFrameReader::append(const QByteArray &bytes) {
    if (!m_broken) m_buffer.append(bytes);
}

std::optional<QJsonObject> HelperFrameReader::next() {
    if (m_broken || m_buffer.size() < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Tested before waiting for the body, so an announced length above the limit ends the stream
    // at once instead of letting the buffer grow towards it.
    if (length > kMaxHelperFrameBytes) {
        m_broken = true;
        m_buffer.clear();
        return std::nullopt;
    }
    if (m_buffer.size() < qsizetype(4 + length)) return std::nullopt;
    const QByteArray body = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + length);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        m_broken = true;
        m_buffer.clear();
        return std::nullopt;
    }
    return doc.object();
}

std::optional<HelperReply> readHelperReply(const QJsonObject &frame) {
    const QJsonValue id = frame.value(QStringLiteral("id"));
    if (!id.isDouble()) return std::nullopt;
    // The ids the runner sends: whole numbers a double holds exactly.
    constexpr double kSafe = 9007199254740991.0;
    const double number = id.toDouble();
    // The range is tested first because converting an out-of-range double to qint64 is undefined.
    // 3.5 truncates to 3, which differs, so it is refused.
    if (!(number >= -kSafe && number <= kSafe) || number != double(qint64(number))) return std::nullopt;
    HelperReply reply{qint64(number), std::nullopt};
    if (frame.contains(QStringLiteral("result"))) {
        const QJsonValue result = frame.value(QStringLiteral("result"));
        if (!result.isArray()) return std::nullopt;
        reply.result = result.toArray();
    }
    return reply;
}

HelperRequest readHelperRequest(const QJsonObject &frame) {
    HelperRequest request{frame.value(QStringLiteral("id")), frame.value(QStringLiteral("op")).toString(), {}};
    for (const QJsonValue &v : frame.value(QStringLiteral("args")).toArray()) request.args << v.toString();
    return request;
}

} // namespace vesk
