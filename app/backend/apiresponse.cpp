// The second half of every request: decoding, the host guard, modification
// times, and the one result map for every outcome.
#include "app/backend/apiclient.h"

#include "app/backend/hoststate.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/apitext.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

namespace vesk {

namespace {

[[noreturn]] void formatFailure(const QString &text) {
    throw TransportFailure(TransportKind::Other, {QStringLiteral("FormatException"), QStringLiteral("FormatException: ") + text, true});
}

QString charsetOf(const QByteArray &contentType) {
    // type "/" subtype, then parameters; anything else is malformed.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*[!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+\\s*((;\\s*[!#$%&'*+.^_`|~0-9A-Za-z-]+=(\"[^\"]*\"|[!#$%&'*+.^_`|~0-9A-Za-z-]+)\\s*)*);?\\s*\\z"));
    const QString header = QString::fromLatin1(contentType);
    if (!re.match(header).hasMatch()) formatFailure(QStringLiteral("Invalid media type"));
    for (const QString &param : header.split(QLatin1Char(';')).mid(1)) {
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (param.left(eq).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0) continue;
        QString value = param.mid(eq + 1).trimmed();
        if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')) && value.size() >= 2) value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

} // namespace

std::optional<QVariantMap> decodeApiBody(const QByteArray &body, const QByteArray &contentType) {
    const QString charset = contentType.isEmpty() ? QString() : charsetOf(contentType);
    QString text;
    if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8")) {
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

QString scrubReason(const QString &text, const QUrl &url, const QString &urlText) {
    QString out = text;
    if (!urlText.isEmpty()) out.replace(urlText, QStringLiteral("[URL]"));
    out.remove(QStringLiteral(", uri=[URL]"));
    const QString host = url.host();
    if (!host.isEmpty()) out.replace(host, QStringLiteral("HOST"));
    // The HTTP stack may quote the URL in another form: take out anything
    // that still looks like one.
    static const QRegularExpression anyUrl(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://\\S+"));
    out.replace(anyUrl, QStringLiteral("[URL]"));
    return out;
}

ApiResult ApiClient::failureResult(const TransportFailure &failure, const QUrl &url) {
    const QString code = transportCode(failure.kind());
    const ApiTransportError &error = failure.error();
    const QString urlText = QString::fromUtf8(url.toEncoded());
    AnalyticsService *analytics = &m_analytics;
    {
        QString reason = scrubReason(error.text, url, urlText);
        QString type = error.type;
        const qsizetype colon = reason.indexOf(QStringLiteral(": "));
        if (error.isException && colon > 0) {
            const QString before = reason.left(colon);
            QString head = before.toLower();
            const qsizetype first = head.indexOf(QLatin1String("exception"));
            if (first >= 0) head.remove(first, 9);
            reason = reason.mid(colon + 2);
            if (head.contains(QLatin1String("exception"))) type += QStringLiteral(": ") + before;
        }
        const QString host = url.scheme() + QStringLiteral("://") + url.host() + portSuffix(url);
        QVariantMap params{{QStringLiteral("host"), host},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("type"), type},
                           {QStringLiteral("code"), code}};
        if (url.path() == QLatin1String("/light/link")) {
            analytics->logEvent(QStringLiteral("invalid_domain"), params);
        } else {
            QString path = url.path();
            const QUrlQuery query(url);
            if (query.hasQueryItem(QStringLiteral("cmd")))
                path += QStringLiteral("?cmd=") + query.queryItemValue(QStringLiteral("cmd"), QUrl::FullyDecoded);
            params.insert(QStringLiteral("url"), path);
            analytics->logEvent(QStringLiteral("error_app_api"), params);
        }
    }
    return {{QStringLiteral("error"),
             QVariantMap{{QStringLiteral("raw"), QVariant::fromValue(error)},
                         {QStringLiteral("reason"), error.text},
                         {QStringLiteral("message"), m_l10n.translate(code)},
                         {QStringLiteral("error_code"), code}}}};
}

QCoro::Task<ApiResult> ApiClient::handleApiResponse(QCoro::Task<ApiRawResponse> pending, NetworkManagerPtr nam,
                                                    QString base, bool rawBody, QUrl url, QString method, bool rawUrl) {
    Q_UNUSED(method);
    try {
        const ApiRawResponse answer = co_await std::move(pending);
        QByteArray contentType;
        for (const auto &[name, value] : answer.headers)
            if (name.compare("content-type", Qt::CaseInsensitive) == 0) contentType = value;
        const std::optional<QVariantMap> body = decodeApiBody(answer.body, contentType);
        nam.reset();

        if (!rawUrl && !base.isEmpty()) {
            HostState &hosts = m_hosts;
            const QString pinned = m_prefs.value(QStringLiteral("host")).toString();
            if (!hosts.candidateHosts().contains(base) && base != pinned)
                throw TransportFailure(TransportKind::Other, {QStringLiteral("_Exception"), QStringLiteral("Exception: Host changed"), true});
        }

        try {
            const QVariant lastModified = body ? body->value(QStringLiteral("last_modified")) : QVariant();
            m_freshness.mergeLastModified(lastModified);
            const QVariantMap modified = lastModified.toMap();
            if (lastModified.typeId() == QMetaType::QVariantMap && modified.contains(QStringLiteral("config")) &&
                m_freshness.fetchedAt(QStringLiteral("config"))) {
                if (m_freshness.needsRefresh(QStringLiteral("config"))) {
                    emit configStale();
                } else {
                    FetchFreshness::RefreshOptions o;
                    o.requireServerTime = false;
                    if (!m_freshness.needsRefresh(QStringLiteral("config"), o)) m_freshness.markFetched(QStringLiteral("config"));
                }
            }
        } catch (const std::exception &e) {
            // A modification time out of range leaves the answer as it is.
            logMessage(QStringLiteral("Server modification times not read: ") + QString::fromUtf8(e.what()));
        }

        const bool success = answer.status >= 200 && answer.status <= 299;
        if (!rawBody && success) {
            if (!body) co_return ApiResult{{QStringLiteral("data"), QVariantMap()}};
            if (body->contains(QStringLiteral("data"))) co_return *body;
            co_return ApiResult{{QStringLiteral("data"), *body}};
        }
        if (!rawBody || !body) {
            ApiResult out;
            if (body && body->contains(QStringLiteral("error"))) {
                out = *body;
                QVariant error = out.value(QStringLiteral("error"));
                if (error.typeId() == QMetaType::QVariantMap && !error.toMap().contains(QStringLiteral("message"))) {
                    QVariantMap withMessage = error.toMap();
                    withMessage.insert(QStringLiteral("message"), m_l10n.translate(QStringLiteral("error_503")));
                    out.insert(QStringLiteral("error"), withMessage);
                }
            } else {
                const bool withCode = m_l10n.tables().value(m_l10n.language()).contains(QStringLiteral("error_503_with_code"));
                const QString key = withCode ? QStringLiteral("error_503_with_code") : QStringLiteral("error_503");
                QVariantMap error{{QStringLiteral("code"), answer.status},
                                  {QStringLiteral("reason"), answer.reasonPhrase.isNull() ? QVariant() : QVariant(QString::fromLatin1(answer.reasonPhrase))},
                                  {QStringLiteral("message"),
                                   m_l10n.translate(key, {{QStringLiteral("code"), QString::number(answer.status)},
                                                       {QStringLiteral("phrase"), QString::fromLatin1(answer.reasonPhrase)}})}};
                if (body)
                    for (auto it = body->begin(); it != body->end(); ++it) error.insert(it.key(), it.value());
                out.insert(QStringLiteral("error"), error);
            }
            out.insert(QStringLiteral("rawResponse"), QVariant::fromValue(answer));
            co_return out;
        }
        co_return *body;
    } catch (const TransportFailure &failure) {
        nam.reset();
        co_return failureResult(failure, url);
    } catch (const std::exception &e) {
        nam.reset();
        co_return failureResult(TransportFailure(TransportKind::Other, {QStringLiteral("Exception"), QString::fromUtf8(e.what()), false}), url);
    }
}

} // namespace vesk
