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
#include <QRegularExpression>
#include <QUrlQuery>

namespace vesk {

// The order of the steps matters. The whole URL goes first, because once the host inside it were
// replaced the URL text would no longer match. A text "Refused, uri=" followed by the URL becomes
// "Refused, uri=[URL]" and then just "Refused".
QString scrubReason(const QString &text, const QUrl &url, const QString &urlText) {
    QString out = text;
    // An empty search text would match at every position and put the marker between all
    // characters.
    if (!urlText.isEmpty()) out.replace(urlText, QStringLiteral("[URL]"));
    out.remove(QStringLiteral(", uri=[URL]"));
    const QString host = url.host();
    if (!host.isEmpty()) out.replace(host, QStringLiteral("HOST"));
    // The HTTP stack may quote the URL in another form: take out anything
    // that still looks like one.
    static const QRegularExpression anyUrl(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://\\S+"));
    // Runs after the host step without harm: a quoted URL whose host already reads HOST still has
    // its scheme and "://" and is matched here.
    out.replace(anyUrl, QStringLiteral("[URL]"));
    return out;
}

// Turns a failed exchange into one analytics event and one result map. Only the event gets the
// scrubbed reason; the map keeps the error text as it came, with a message translated from the
// transport code.
ApiResult ApiClient::failureResult(const TransportFailure &failure, const QUrl &url) {
    const QString code = transportCode(failure.kind());
    const ApiTransportError &error = failure.error();
    const QString urlText = QString::fromUtf8(url.toEncoded());
    AnalyticsService *analytics = &m_analytics;
    {
        QString reason = scrubReason(error.text, url, urlText);
        QString type = error.type;
        const qsizetype colon = reason.indexOf(QStringLiteral(": "));
        // Splits a leading exception name off the reason. "SocketException: Refused" leaves
        // "Refused" and the type as it is, since nothing of "exception" remains after the first
        // one is cut. "ClientException with SocketException: Refused" still holds a second one, so
        // the whole name is added to the type.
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
            // Of the query only cmd reaches the event; the other parameters are left out.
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

// Parameters are taken by value because the coroutine is suspended while the exchange runs and
// references could be dead when it resumes. Every standard exception ends as an error map, so
// callers check the result and need no catch for these.
QCoro::Task<ApiResult> ApiClient::handleApiResponse(QCoro::Task<ApiRawResponse> pending, QString base, bool rawBody,
                                                    QUrl url, QString method, bool rawUrl) {
    Q_UNUSED(method);
    try {
        const ApiRawResponse answer = co_await std::move(pending);
        QByteArray contentType;
        // Header names are compared without case; if the header is repeated, the last one counts.
        for (const auto &[name, value] : answer.headers)
            if (name.compare("content-type", Qt::CaseInsensitive) == 0) contentType = value;
        const std::optional<QVariantMap> body = decodeApiBody(answer.body, contentType);

        // The candidate list can change while the exchange is under way. An answer from a base
        // that is neither a candidate now nor the "host" preference is dropped as a failure.
        // "Exception: Host changed" is then split by failureResult into the reason "Host changed"
        // with the type "_Exception".
        if (!rawUrl && !base.isEmpty()) {
            HostState &hosts = m_hosts;
            const QString pinned = m_prefs.value(QStringLiteral("host")).toString();
            if (!hosts.candidateHosts().contains(base) && base != pinned)
                throw TransportFailure(TransportKind::Other, {QStringLiteral("_Exception"), QStringLiteral("Exception: Host changed"), true});
        }

        try {
            const QVariant lastModified = body ? body->value(QStringLiteral("last_modified")) : QVariant();
            // Merged before the checks below, so that they see the times this answer brought.
            m_freshness.mergeLastModified(lastModified);
            const QVariantMap modified = lastModified.toMap();
            if (lastModified.typeId() == QMetaType::QVariantMap && modified.contains(QStringLiteral("config")) &&
                m_freshness.fetchedAt(QStringLiteral("config"))) {
                // Asked only when the answer names "config" and a configuration was fetched
                // before. If it is stale, listeners are told; otherwise the fetch mark is renewed,
                // provided the check without the server time requirement agrees.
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
        // Successful answers always carry "data": no body gives an empty map, a body with "data"
        // passes unchanged, and a body {"a": 1} becomes {"data": {"a": 1}}.
        if (!rawBody && success) {
            if (!body) co_return ApiResult{{QStringLiteral("data"), QVariantMap()}};
            if (body->contains(QStringLiteral("data"))) co_return *body;
            co_return ApiResult{{QStringLiteral("data"), *body}};
        }
        // Reached by ordinary requests with a status outside 200 to 299, and by raw requests whose
        // body did not decode, whatever their status.
        if (!rawBody || !body) {
            ApiResult out;
            if (body && body->contains(QStringLiteral("error"))) {
                out = *body;
                QVariant error = out.value(QStringLiteral("error"));
                // An error map without a message gets the generic one, which ApiError relies on
                // for its text. An error that is not a map is left as it came.
                if (error.typeId() == QMetaType::QVariantMap && !error.toMap().contains(QStringLiteral("message"))) {
                    QVariantMap withMessage = error.toMap();
                    withMessage.insert(QStringLiteral("message"), m_l10n.translate(QStringLiteral("error_503")));
                    out.insert(QStringLiteral("error"), withMessage);
                }
            } else {
                const bool withCode = m_l10n.tables().value(m_l10n.language()).contains(QStringLiteral("error_503_with_code"));
                const QString key = withCode ? QStringLiteral("error_503_with_code") : QStringLiteral("error_503");
                // A missing reason phrase is kept as an invalid value, not an empty text: ApiError
                // then leaves the reason out instead of printing an empty one before the arrow.
                QVariantMap error{{QStringLiteral("code"), answer.status},
                                  {QStringLiteral("reason"), answer.reasonPhrase.isNull() ? QVariant() : QVariant(QString::fromLatin1(answer.reasonPhrase))},
                                  {QStringLiteral("message"),
                                   m_l10n.translate(key, {{QStringLiteral("code"), QString::number(answer.status)},
                                                       {QStringLiteral("phrase"), QString::fromLatin1(answer.reasonPhrase)}})}};
                // Inserted last, so the server's fields win: a 404 whose body says code 7 is
                // reported with code 7.
                if (body)
                    for (auto it = body->begin(); it != body->end(); ++it) error.insert(it.key(), it.value());
                out.insert(QStringLiteral("error"), error);
            }
            out.insert(QStringLiteral("rawResponse"), QVariant::fromValue(answer));
            co_return out;
        }
        // Raw callers get the decoded body untouched even for a failing status, so they must judge
        // it themselves.
        co_return *body;
    } catch (const TransportFailure &failure) {
        co_return failureResult(failure, url);
    } catch (const std::exception &e) {
        // The last field is false, so failureResult does not look for an exception name in this
        // text.
        co_return failureResult(TransportFailure(TransportKind::Other, {QStringLiteral("Exception"), QString::fromUtf8(e.what()), false}), url);
    }
}

} // namespace vesk
