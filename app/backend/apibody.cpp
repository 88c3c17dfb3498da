// The body of an answer as the backend client reads it: its charset, the
// one-line JSON object rule, and what is the backend's own object.
#include "app/backend/apibody.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringDecoder>

namespace vesk {

namespace {

[[noreturn]] void formatFailure(const QString &text) {
    throw TransportFailure(TransportKind::Other, {QStringLiteral("FormatException"), QStringLiteral("FormatException: ") + text, true});
}

// The charset a Content-Type names, lower-cased. JSON is UTF-8 unless the
// header says otherwise (a proxy or backend often leaves the parameter
// out); other types without one give the empty text.
QString charsetOf(const QByteArray &contentType) {
    // type "/" subtype, then parameters; anything else is malformed.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*[!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+\\s*((;\\s*[!#$%&'*+.^_`|~0-9A-Za-z-]+=(\"[^\"]*\"|[!#$%&'*+.^_`|~0-9A-Za-z-]+)\\s*)*);?\\s*\\z"));
    const QString header = QString::fromLatin1(contentType);
    if (!re.match(header).hasMatch()) formatFailure(QStringLiteral("Invalid media type"));
    const QString mediaType = header.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    const bool json = mediaType == QLatin1String("application/json") || mediaType.endsWith(QLatin1String("+json"));
    for (const QString &param : header.split(QLatin1Char(';')).mid(1)) {
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (param.left(eq).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0) continue;
        QString value = param.mid(eq + 1).trimmed();
        if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')) && value.size() >= 2) value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return json ? QStringLiteral("utf-8") : QString();
}

} // namespace

std::optional<QVariantMap> decodeApiBody(const QByteArray &body, const QByteArray &contentType) {
    const QString charset = contentType.isEmpty() ? QString() : charsetOf(contentType);
    QString text;
    if (charset.isEmpty()) {
        // Nothing named: a backend or proxy that sends its JSON as text (or
        // with no type at all) still writes UTF-8; Latin-1 reads any bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(body);
        if (decoder.hasError()) text = QString::fromLatin1(body);
    } else if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8")) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(body);
        if (decoder.hasError()) formatFailure(QStringLiteral("Invalid UTF-8 byte"));
    } else if (charset == QLatin1String("us-ascii") || charset == QLatin1String("ascii")) {
        for (const char c : body)
            if (static_cast<unsigned char>(c) > 0x7F) formatFailure(QStringLiteral("Invalid value in input"));
        text = QString::fromLatin1(body);
    } else {
        text = QString::fromLatin1(body);
    }
    if (text.isEmpty()) return std::nullopt;
    // One line from "{" to "}": "$" ends the text and "." stops at line breaks.
    const bool oneLineObject = text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')) &&
                               !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
                               !text.contains(QChar(0x2028)) && !text.contains(QChar(0x2029));
    if (!oneLineObject) return QVariantMap{{QStringLiteral("data"), text}};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) formatFailure(error.errorString());
    return doc.object().toVariantMap();
}

bool isBackendObject(const ApiResult &raw) {
    return !(raw.size() == 1 && raw.value(QStringLiteral("data")).typeId() == QMetaType::QString);
}

} // namespace vesk
