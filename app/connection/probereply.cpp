// A node's answer to the probe, read as the probe reads it.
#include "app/connection/probereply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <cmath>

namespace vesk {

bool isProbeHostName(const QString &host) {
    // One label has 1 to 63 characters (1 + up to 61 + 1) and no hyphen at either end. \z rather
    // than $ matters: $ would also match before a final newline and let "node\n" through into the
    // request line.
    static const QRegularExpression label(QStringLiteral("\\A[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?\\z"));
    if (host.isEmpty() || host.length() > 253) return false;
    const QStringList labels = host.split(QLatin1Char('.'));
    // Empty pieces fail the pattern, so "a..b" and a trailing dot are refused.
    for (const QString &l : labels) {
        if (!label.match(l).hasMatch()) return false;
    }
    return true;
}

// The host goes in unescaped, so it must have passed isProbeHostName() first. It is also sent as
// t, which parseProbeReply() expects back, and "Connection: close" asks the node to end its reply
// by closing.
QByteArray probeRequest(const QString &host) {
    const QString text = QStringLiteral("GET /system/state?t=") + host + QStringLiteral(" HTTP/1.1\r\nHost: ") + host
        + QStringLiteral("\r\nConnection: close\r\n\r\n");
    return text.toUtf8();
}

namespace {

// The text form of a JSON value as the node's answer is read.
QString valueText(const QJsonValue &v) {
    // Strings and plain values read alike, so true and "true" match; null, arrays, objects and
    // missing values give empty text.
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(v.toDouble(), 'f', -1);
    case QJsonValue::String: return v.toString();
    default: return {};
    }
}

qint64 readDelay(const QJsonValue &v) {
    bool ok = false;
    const double d = valueText(v).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return 0;
    // qint64 ends near 9.22e18 and converting a larger double is undefined, so such values count
    // as 0; 12.9 becomes 12.
    if (d >= 9.2e18 || d <= -9.2e18) return 0;
    return qint64(std::trunc(d));
}

} // namespace

ProbeReply parseProbeReply(const QByteArray &reply, const QString &host) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(reply);
    if (decoder.hasError()) return ProbeFailure{QStringLiteral("Malformed UTF-8 in reply")};
    const QStringList pieces = text.split(QStringLiteral("\r\n\r\n"));
    // Without a blank line the body is taken as {}, which has no "t" and so ends as ProbeNoAnswer.
    const QString body = pieces.size() < 2 ? QStringLiteral("{}") : pieces.at(1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return ProbeNoAnswer{};
    const QJsonObject answer = doc.object();
    const QJsonValue t = answer.value(QStringLiteral("t"));
    // An empty name is no node's: a reply echoing it proves nothing.
    if (host.isEmpty() || !t.isString() || t.toString() != host) return ProbeNoAnswer{};
    return ProbeAnswer{readDelay(answer.value(QStringLiteral("delay"))),
                       valueText(answer.value(QStringLiteral("ip6"))) == QStringLiteral("true")};
}

} // namespace vesk
