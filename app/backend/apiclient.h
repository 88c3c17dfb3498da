#pragma once
#include "app/backend/apibody.h"
#include "app/backend/fetchfreshness.h"
#include "app/foundation/orderedjson.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace vesk {

class AnalyticsService;
class AppContext;
class DeploymentSettings;
class ConfigValues;
class HostState;
class LocalisationController;
class Preferences;

// Qt objects that a coroutine may finish with inside their own signals are
// deleted from the event loop, never in place.
struct DeleteLater {
    void operator()(QObject *object) const {
        if (object) object->deleteLater();
    }
};

struct GetOptions {
    QString baseUrl;
    bool rawBody = false;
    int retries = 3;
    bool sign = true;
    std::optional<QString> channel;
    std::optional<QString> lang;
    std::optional<std::chrono::milliseconds> timeout;
    bool commonQuery = true;
    bool rawUrl = false;
    // Parameters that follow the path's own, each value encoded whole so
    // that no value can add, cut or end a parameter; the signature covers
    // them as sent.
    std::vector<std::pair<QString, QString>> query;
};

struct PostOptions {
    bool rawBody = false;
    int signVersion = 2;
    bool sign = true;
};

// The one backend client: request builders, signing, answer decoding and the
// freshness bookkeeping of every data kind.
class ApiClient : public QObject {
    Q_OBJECT
public:
    // signTable: the signer's eleven replacement characters.
    ApiClient(AppContext &context, HostState &hosts, const ConfigValues &config, const Preferences &prefs,
              const LocalisationController &l10n, AnalyticsService &analytics, QString signTable, QObject *parent = nullptr);
    ~ApiClient() override;

    HostState &hosts() const { return m_hosts; }

    // The bound of an exchange whose caller names none: an answer that never
    // comes (a silent proxy, a host that accepts and stalls) must not hold
    // start-up or a screen for good. It ends as a time-out ("error_9408").
    // Tests shorten it.
    std::chrono::milliseconds longestExchange{std::chrono::seconds(30)};

    QCoro::Task<ApiResult> sendGetRequest(QString path, GetOptions options = GetOptions());
    QCoro::Task<ApiResult> sendPostRequest(QString path, OrderedMap body = OrderedMap(), PostOptions options = PostOptions());

    // The GET text as it goes on the wire after the host: common query,
    // clipboard parameters, encoding and signature. Throws FormatError.
    QString buildGetText(QString path, const GetOptions &options, QString *base) const;
    // The POST body fields in the order they are sent.
    OrderedMap buildPostBody(OrderedMap body, const PostOptions &options) const;

    // Freshness of every data kind (fetch times, server times, in-flight flags).
    FetchFreshness &freshness() { return m_freshness; }
    void markFetched(const QString &kind, const FetchMarkOptions &o = FetchMarkOptions()) { m_freshness.markFetched(kind, o); }
    bool needsRefresh(const QString &kind, const FetchRefreshOptions &o = FetchRefreshOptions()) const { return m_freshness.needsRefresh(kind, o); }
    void mergeLastModified(const QVariant &value, bool clear = false) { m_freshness.mergeLastModified(value, clear); }
    void clearFetchState() { m_freshness.clearFetchState(); }

    // The extra request parameters named by "req_append_clipboard_data";
    // values that could add or cut query parameters are dropped.
    std::vector<std::pair<QString, QString>> clipboardQueryParameters() const;

    // Exchanges go on while trust is being installed; one whose handshake
    // is refused before it ends (a host under a root the start-up adds) is
    // tried once more after it, under the new roots.
    void retryRefusedHandshakesAfter(QFuture<void> trust);

Q_SIGNALS:
    // An answer says the server's configuration is newer than ours.
    void configStale();
    // The trust being installed is in.
    void trustSettled();

private:
    struct Exchange;
    QCoro::Task<ApiRawResponse> exchange(QUrl url, QByteArray method, QByteArray body, int retries,
                                         std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<ApiResult> handleApiResponse(QCoro::Task<ApiRawResponse> pending, QString base, bool rawBody, QUrl url,
                                             QString method, bool rawUrl);
    // The manager every request goes through; see network() in the source.
    QNetworkAccessManager &network();
    ApiResult failureResult(const TransportFailure &failure, const QUrl &url);
    std::vector<std::pair<QString, QString>> commonQuery(const GetOptions &options) const;

    AppContext &m_context;
    HostState &m_hosts;
    const ConfigValues &m_config;
    const Preferences &m_prefs;
    const LocalisationController &m_l10n;
    AnalyticsService &m_analytics;
    QString m_signTable;
    FetchFreshness m_freshness;
    QNetworkAccessManager *m_network = nullptr; // a child: requests end with the client
    // The trust m_network's connections were made with. Made with the first
    // request: any TLS object waits for the TLS library, whose loading the
    // start-up runs off the window's thread meanwhile.
    std::optional<QSslConfiguration> m_networkTrust;
    int m_trustsPending = 0;
};

// An error text with the request URL and host taken out.
QString scrubReason(const QString &text, const QUrl &url, const QString &urlText);

// The roots the client adds to the system's: the public root certificate,
// and a development one when the development settings name it.
QList<QSslCertificate> extraRootCertificates(const DeploymentSettings &settings);

// Makes the process-wide list of roots the one it holds, the system's roots
// given (as read off the window's thread) and the extra ones, each once.
void installRootCertificates(const QList<QSslCertificate> &extra, const QList<QSslCertificate> &systemRoots);

// The same with the extra roots the settings give.
void installExtraRootCertificate(const DeploymentSettings &settings, const QList<QSslCertificate> &systemRoots);

} // namespace vesk

Q_DECLARE_METATYPE(vesk::ApiRawResponse)
Q_DECLARE_METATYPE(vesk::ApiTransportError)
