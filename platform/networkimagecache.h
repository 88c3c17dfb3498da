#pragma once
#include "platform/imagecache.h"

#include <QHash>
#include <QList>
#include <QSslCertificate>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace vesk {

class ImageDownload;

struct ImageCacheOptions {
    QString folder; // empty: defaultFolder()
    qint64 maxBytes = 5 * 1024 * 1024;
    std::chrono::milliseconds timeout = std::chrono::seconds(30); // for a whole download
    // Trusted beside the system roots (a test authority of a development build).
    QList<QSslCertificate> extraRoots;
    // Development only: images over http or https from this machine (the
    // simulated backend). Off, such addresses are refused.
    bool allowLoopback = false;
};

// Images downloaded over https into a cache folder, one file per address named
// by the SHA-256 of the address. Concurrent fetches of one address share one
// download. Files stay until the system clears its cache folder.
class NetworkImageCache : public ImageCache {
public:
    explicit NetworkImageCache(ImageCacheOptions options = {});
    ~NetworkImageCache() override; // running downloads end as Cancelled

    // The "images" folder under the application's cache location.
    static QString defaultFolder();
    // Whether images may come from the address: https to a host that is not
    // this machine; this machine over http or https only with allowLoopback.
    static bool isAllowed(const QUrl &url, bool allowLoopback);

    std::optional<QString> cachedFile(const QUrl &url) const override;
    QCoro::Task<ImageFetchResult> fetch(QUrl url, ImageFetchProgress progress = {}) override;

private:
    QString pathFor(const QUrl &url) const;

    ImageCacheOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QHash<QString, ImageDownload *> m_downloads; // running, by file path
};

} // namespace vesk
