#include "runner/helperframe.h"

#include <QJsonDocument>
#include <QtEndian>

namespace vesk {

QByteArray encodeHelperFrame(const QJsonObject &object) {
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

void HelperFrameReader::append(const QByteArray &bytes) {
    if (!m_broken) m_buffer.append(bytes);
}

std::optional<QJsonObject> HelperFrameReader::next() {
    if (m_broken || m_buffer.size() < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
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

} // namespace vesk
