/*
 * Maps an image address to a file in the cache folder and downloads the file when it is absent. A
 * fetch checks the address, looks for the file, then joins a running download or starts one. The
 * path derived from the address ties these steps together, as it is both the file's name and the
 * key of m_downloads. A download's completion callback takes its entry out of that table, so later
 * fetches go by the file alone.
 */
#include "platform/networkimagecache.h"
#include "platform/imagedownload.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QStandardPaths>

namespace vesk {

namespace {

// Loopback and the unspecified address both reach this machine.
bool isThisMachine(QString host) {
    if (host.endsWith(QLatin1Char('.'))) host.chop(1); // "localhost." is localhost
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    if (host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive)) return true;
    // Parses literal addresses and does no lookup: any other host name gives a null address and
    // counts as another machine.
    const QHostAddress address(host);
    if (address.isNull()) return false;
    return address.isLoopback() || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6;
}

} // namespace

NetworkImageCache::NetworkImageCache(ImageCacheOptions options)
    : m_options(std::move(options)), m_network(std::make_unique<QNetworkAccessManager>()) {
    if (m_options.folder.isEmpty()) m_options.folder = defaultFolder();
}

// The table is emptied before the deletes, so a completion callback that runs meanwhile finds
// nothing to take and does not schedule a second deletion. m_network is destroyed after this body,
// hence after the downloads that use it.
NetworkImageCache::~NetworkImageCache() { qDeleteAll(std::exchange(m_downloads, {})); }

QString NetworkImageCache::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

bool NetworkImageCache::isAllowed(const QUrl &url, bool allowLoopback) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (isThisMachine(url.host())) return allowLoopback && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    return scheme == QLatin1String("https");
}

QString NetworkImageCache::pathFor(const QUrl &url) const {
    // The fragment never reaches the server: addresses that differ only there
    // name one image.
    const QByteArray key = url.adjusted(QUrl::RemoveFragment).toEncoded();
    // The name is 64 hex digits whatever characters the address contains.
    return m_options.folder + QLatin1Char('/') + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
}

std::optional<QString> NetworkImageCache::cachedFile(const QUrl &url) const {
    if (!isAllowed(url, m_options.allowLoopback)) return std::nullopt;
    const QString path = pathFor(url);
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return path;
}

QCoro::Task<ImageFetchResult> NetworkImageCache::fetch(QUrl url, ImageFetchProgress progress) {
    if (!isAllowed(url, m_options.allowLoopback)) co_return ImageFetchResult{{}, ImageFetchError::Refused};
    const QString path = pathFor(url);
    if (QFileInfo(path).isFile()) co_return ImageFetchResult{path};
    // Nothing suspends between this lookup and the insert below, so a second fetch of the address
    // finds the first one's download.
    ImageDownload *download = m_downloads.value(path);
    if (!download) {
        QNetworkRequest request(url);
        if (!m_options.extraRoots.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.addCaCertificates(m_options.extraRoots);
            request.setSslConfiguration(tls);
        }
        const bool loopback = m_options.allowLoopback;
        // The flag is captured by value, and addresses the download asks about meet the same rule
        // as the first one.
        download = new ImageDownload(
            *m_network, request, path, {m_options.maxBytes, m_options.timeout},
            [loopback](const QUrl &next) { return isAllowed(next, loopback); },
            [this, path] {
                if (ImageDownload *done = m_downloads.take(path)) done->deleteLater();
            });
        m_downloads.insert(path, download);
    }
    if (progress) download->addProgressListener(std::move(progress));
    // The waiters hold the shared result, not the download, which goes away
    // as soon as it is done.
    const QFuture<ImageFetchResult> result = download->result();
    co_return co_await result;
}

} // namespace vesk
