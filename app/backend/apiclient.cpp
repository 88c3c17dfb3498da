#include "app/backend/apiclient.h"

#include "app/foundation/ownedpause.h"

#include "app/backend/hoststate.h"
#include "app/backend/signrequest.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/apitext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/foundation/secrettext.h"
#include "app/foundation/signalwait.h"
#include "app/foundation/waitcancelled.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {
// The distribution channel and platform word of this build.
const QString kChannel = QStringLiteral("seo");
const QString kPlatform = QStringLiteral("macos");
constexpr int kMaxChannelLength = 200;

// Outside text that would add, cut or end query parameters.
bool breaksQuery(const QString &value) {
    for (const QChar c : value)
        if (c == QLatin1Char('#') || c == QLatin1Char('&') || c == QLatin1Char('=') || c == QLatin1Char('?')) return true;
    return false;
}
} // namespace

QString transportCode(TransportKind kind) {
    switch (kind) {
    case TransportKind::ClientTimedOut: return QStringLiteral("error_7408");
    case TransportKind::Client: return QStringLiteral("error_7400");
    case TransportKind::Timeout: return QStringLiteral("error_9408");
    case TransportKind::Tls: return QStringLiteral("error_9502");
    case TransportKind::Other: break;
    }
    return QStringLiteral("error_9500");
}

ApiClient::ApiClient(AppContext &context, HostState &hosts, const ConfigValues &config, const Preferences &prefs,
                     const LocalisationController &l10n, AnalyticsService &analytics, QString signTable, QObject *parent)
    : QObject(parent), m_context(context), m_hosts(hosts), m_config(config), m_prefs(prefs), m_l10n(l10n),
      m_analytics(analytics), m_signTable(std::move(signTable)),
      m_freshness([&context] { return context.lang(); }, [&hosts] { return hosts.hostChosen(); }) {}

ApiClient::~ApiClient() = default;

void ApiClient::retryRefusedHandshakesAfter(QFuture<void> trust) {
    ++m_trustsPending;
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (--m_trustsPending == 0) emit trustSettled();
    });
    watcher->setFuture(trust); // one that has ended already reports it on the loop's next turn
}

std::vector<std::pair<QString, QString>> ApiClient::clipboardQueryParameters() const {
    std::vector<std::pair<QString, QString>> out;
    const QString names = m_config.value(QStringLiteral("req_append_clipboard_data")).value_or(QString());
    if (names.isEmpty()) return out;
    const QVariantMap data = m_context.clipboardData();
    for (const QString &name : names.split(QLatin1Char('|'))) {
        const auto it = data.constFind(name);
        if (it == data.constEnd() || it->isNull()) continue;
        const QString value = it->toString();
        if (breaksQuery(value)) {
            logMessage(QStringLiteral("Clipboard value dropped: ") + name);
            continue;
        }
        out.emplace_back(name, value);
    }
    return out;
}

std::vector<std::pair<QString, QString>> ApiClient::commonQuery(const GetOptions &options) const {
    QString channel = kChannel;
    if (options.channel) {
        if (breaksQuery(*options.channel))
            logMessage(QStringLiteral("Clipboard value dropped: channel"));
        else
            channel = options.channel->left(kMaxChannelLength);
    }
    return {{QStringLiteral("app"), m_context.app()},
            {QStringLiteral("version"), m_context.version().value_or(QString())},
            {QStringLiteral("lang"), options.lang ? *options.lang : m_context.lang()},
            {QStringLiteral("platform"), kPlatform},
            {QStringLiteral("device"), m_context.deviceId()},
            {QStringLiteral("channel"), channel}};
}

QString ApiClient::buildGetText(QString path, const GetOptions &options, QString *base) const {
    if (options.retries < 0) throw std::invalid_argument("negative retries");
    if (!options.rawUrl && !path.isEmpty() && !path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
    // Encoded values are already in their wire form: encoding them again
    // with the rest would turn each "%" into "%25".
    std::vector<std::pair<QString, QString>> encoded;
    for (const auto &[key, value] : options.query) encoded.emplace_back(key, encodeUriComponent(value));
    const QString values = joinQuery(encoded, querySeparator(path));
    // The clipboard values go to the backend's hosts only, heartbeats
    // included (a full URL on a given base): public lookups and fallback
    // pages carry neither them nor the identity fields.
    QString common;
    if (options.commonQuery) common += joinQuery(commonQuery(options), querySeparator(path + values));
    if (options.commonQuery || !options.baseUrl.isEmpty())
        common += joinQuery(clipboardQueryParameters(), querySeparator(path + values + common));
    QString b = options.rawUrl ? QString() : m_hosts.apiHost();
    if (!options.baseUrl.isEmpty() && path.size() >= options.baseUrl.size()) {
        path = path.mid(options.baseUrl.size());
        b = options.baseUrl;
    }
    path = encodeUri(path) + values + encodeUri(common);
    if (options.sign) path = signRequest(path, QDateTime::currentMSecsSinceEpoch(), m_signTable);
    if (base) *base = b;
    return path;
}

OrderedMap ApiClient::buildPostBody(OrderedMap body, const PostOptions &options) const {
    body.insert(QStringLiteral("app"), m_context.app());
    body.insert(QStringLiteral("version"), m_context.version().value_or(QString()));
    body.insert(QStringLiteral("lang"), m_context.lang());
    body.insert(QStringLiteral("platform"), kPlatform);
    body.insert(QStringLiteral("device"), m_context.deviceId());
    body.insert(QStringLiteral("channel"), kChannel);
    // JSON values cannot reach the query, so clipboard values go in as they are.
    const QString names = m_config.value(QStringLiteral("req_append_clipboard_data")).value_or(QString());
    if (!names.isEmpty()) {
        const QVariantMap data = m_context.clipboardData();
        for (const QString &name : names.split(QLatin1Char('|'))) {
            const auto it = data.constFind(name);
            if (it != data.constEnd() && !it->isNull()) body.insert(name, it->toString());
        }
    }
    if (options.sign) {
        const QString digest = signRequest(body, options.signVersion, QDateTime::currentMSecsSinceEpoch(), m_signTable);
        body.insert(QStringLiteral("sign"), digest);
    }
    return body;
}

namespace {

ApiResult formatErrorResult(const QString &text, const LocalisationController &l10n) {
    ApiTransportError raw{QStringLiteral("FormatException"), QStringLiteral("FormatException: ") + text, true};
    return {{QStringLiteral("error"),
             QVariantMap{{QStringLiteral("raw"), QVariant::fromValue(raw)},
                         {QStringLiteral("reason"), raw.text},
                         {QStringLiteral("message"), l10n.translate(QStringLiteral("error_9500"))},
                         {QStringLiteral("error_code"), QStringLiteral("error_9500")}}}};
}

} // namespace

QCoro::Task<ApiResult> ApiClient::sendGetRequest(QString path, GetOptions options) {
    QString base;
    QString text;
    try {
        text = buildGetText(std::move(path), options, &base);
    } catch (const FormatError &e) {
        co_return formatErrorResult(QString::fromUtf8(e.what()), m_l10n);
    }
    const QString urlText = base + text;
    const QUrl url = QUrl::fromEncoded(urlText.toUtf8(), QUrl::StrictMode);
    auto pending = exchange(url, QByteArrayLiteral("GET"), {}, options.retries, options.timeout);
    auto handled = handleApiResponse(std::move(pending), base, options.rawBody, url, QStringLiteral("GET"), options.rawUrl);
    co_return co_await std::move(handled);
}

QCoro::Task<ApiResult> ApiClient::sendPostRequest(QString path, OrderedMap body, PostOptions options) {
    const QString base = m_hosts.apiHost();
    QUrl url;
    try {
        if (!path.isEmpty() && !path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
        url = QUrl::fromEncoded((base + encodeUri(path)).toUtf8(), QUrl::StrictMode);
    } catch (const FormatError &e) {
        co_return formatErrorResult(QString::fromUtf8(e.what()), m_l10n);
    }
    const OrderedMap fields = buildPostBody(std::move(body), options);
    const QByteArray bytes = toCompactJson(QVariant::fromValue(fields)).toUtf8();
    auto pending = exchange(url, QByteArrayLiteral("POST"), bytes, 3, std::nullopt);
    auto handled = handleApiResponse(std::move(pending), base, options.rawBody, url, QStringLiteral("POST"), false);
    co_return co_await std::move(handled);
}

namespace {

// Reply errors that come from the socket below HTTP.
bool isSocketError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// The text names the failure only: the address (with its token, signature
// and the rest of the query) stays out of every error text.
TransportFailure replyFailure(QNetworkReply *reply, const QUrl &url) {
    // Qt quotes the address in some of its texts.
    QString message = reply->errorString();
    message.replace(QString::fromUtf8(url.toEncoded()), QStringLiteral("[URL]"));
    message = withoutSecrets(message);
    if (reply->error() == QNetworkReply::SslHandshakeFailedError) {
        return TransportFailure(TransportKind::Tls, {QStringLiteral("HandshakeException"),
                                                     QStringLiteral("HandshakeException: ") + message, true});
    }
    const QString text = isSocketError(reply->error()) ? QStringLiteral("ClientException with SocketException: ") + message
                                                       : QStringLiteral("ClientException: ") + message;
    const TransportKind kind = text.toLower().contains(QLatin1String("timed out")) ? TransportKind::ClientTimedOut : TransportKind::Client;
    return TransportFailure(kind, {QStringLiteral("ClientException"), text, true});
}

} // namespace

QCoro::Task<ApiRawResponse> ApiClient::exchange(QUrl url, QByteArray method, QByteArray body, int retries,
                                                std::optional<std::chrono::milliseconds> given) {
    const std::optional<std::chrono::milliseconds> timeout = given.value_or(longestExchange);
    if (!url.isValid() || url.host().isEmpty()) {
        throw TransportFailure(TransportKind::Other,
                               {QStringLiteral("ArgumentError"), QStringLiteral("Invalid argument(s): No host specified in URI"), false});
    }
    // The time-out covers the whole exchange, retries and their pauses included;
    // QNetworkRequest's transfer time-out only measures inactivity.
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    QPointer<QNetworkReply> current;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        timedOut = true;
        // Aborting finishes the reply at once, which resumes this coroutine and
        // could end it (and this timer) inside the timer's own signal: abort later.
        if (current) QTimer::singleShot(0, current.data(), &QNetworkReply::abort);
    });
    if (timeout) deadline.start(*timeout);
    auto timeoutFailure = [&] {
        return TransportFailure(TransportKind::Timeout,
                                {QStringLiteral("TimeoutException"),
                                 QStringLiteral("TimeoutException after %1 ms: Future not completed").arg(timeout ? timeout->count() : 0), true});
    };

    bool triedUnderNewTrust = false;
    for (int attempt = 0;; ++attempt) {
        QNetworkRequest request(url);
        if (method == "POST")
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
        // Every request stands alone: a cookie an answer sets is neither kept
        // nor sent with a later request (retries of this one included).
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // Taken per attempt: the manager of the first may have been retired
        // by the time a retry goes out.
        QNetworkAccessManager &nam = network();
        const QSslConfiguration madeUnder = *m_networkTrust;
        std::unique_ptr<QNetworkReply, DeleteLater> reply(method == "POST" ? nam.post(request, body) : nam.get(request));
        current = reply.get();
        // Awaited on the reply's own signal. A reply deleted with its client
        // (the application going while it is on its way) ends the wait with
        // WaitCancelled, which unwinds the chain awaiting it instead of
        // leaving its frames suspended for ever.
        if (!reply->isFinished()) {
            try {
                VESK_AWAIT(untilSignal(reply.get(), &QNetworkReply::finished));
            } catch (const WaitCancelled &) {
                (void)reply.release(); // gone with its manager
                throw;
            }
        }
        current = nullptr;
        if (timedOut) throw timeoutFailure();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status <= 0) {
            const TransportFailure failure = replyFailure(reply.get(), url);
            const bool refused = reply->error() == QNetworkReply::SslHandshakeFailedError;
            reply.reset();
            // A handshake refused before the trust the start-up installs was
            // in is tried once more under it: the host may chain to a root
            // it adds. Nothing waits for the trust until a handshake needs it.
            if (refused && !triedUnderNewTrust) {
                while (m_trustsPending > 0) {
                    VESK_AWAIT(untilSignal(this, &ApiClient::trustSettled));
                }
                if (timedOut) throw timeoutFailure();
                if (QSslConfiguration::defaultConfiguration() != madeUnder) {
                    triedUnderNewTrust = true;
                    --attempt; // not one of the 503 retries
                    continue;
                }
            }
            throw failure;
        }
        if (status == 503 && attempt < retries) {
            // Let go of the reply before pausing: a pause that ends as the
            // client goes must not find it deleted with the client first.
            reply.reset();
            const auto pause = std::chrono::milliseconds(qint64(500 * std::pow(1.5, attempt)));
            if (timeout) {
                const auto left = *timeout - std::chrono::milliseconds(clock.elapsed());
                if (left <= pause) {
                    if (left.count() > 0) co_await pauseFor(*this, left);
                    throw timeoutFailure();
                }
            }
            // Owned by the client: a client that goes ends the pause with
            // WaitCancelled, and this exchange with it.
            co_await pauseFor(*this, pause);
            if (timedOut) throw timeoutFailure();
            continue;
        }
        ApiRawResponse out;
        out.status = status;
        out.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        for (const auto &pair : reply->rawHeaderPairs()) out.headers.append(pair);
        out.body = reply->readAll();
        co_return out;
    }
}

namespace {

// A manager let go once the last reply it carries is gone. A finished reply
// is not enough: the exchange holding it resumes in a later turn of the
// loop (its wait is queued) and deletes the reply once it has read it, so a
// manager deleted at the finish would take an unread reply with it.
void retireWhenIdle(QNetworkAccessManager *manager) {
    const auto replies = manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    if (replies.isEmpty()) {
        manager->deleteLater();
        return;
    }
    auto left = std::make_shared<qsizetype>(replies.size());
    for (QNetworkReply *reply : replies)
        QObject::connect(reply, &QObject::destroyed, manager, [manager, left] {
            if (--*left == 0) manager->deleteLater();
        });
}

} // namespace

// One manager for every request: one HTTP thread, and connections (with
// their TLS set-up) kept per host instead of opened again for each request.
// A host connection keeps the root certificates it was opened with, so when
// the process-wide trust changes (the extra roots installed at start-up,
// say) later requests go through a fresh manager, and a host that failed its
// handshake before is tried again under the new roots.
QNetworkAccessManager &ApiClient::network() {
    const QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    if (m_network && trust == m_networkTrust) return *m_network;
    if (m_network) retireWhenIdle(m_network);
    m_network = new QNetworkAccessManager(this);
    m_networkTrust = trust;
    return *m_network;
}

} // namespace vesk
