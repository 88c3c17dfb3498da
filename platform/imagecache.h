#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesk {

enum class ImageFetchError {
    None,
    Refused,    // not an address images may come from
    HttpStatus, // the server answered with a status other than 200
    EmptyBody,  // 200 without a byte
    TooLarge,   // over the size cap
    TimedOut,   // no whole answer within the time limit
    Network,    // no answer: refused connection, unknown host, failed TLS
    Storage,    // the image could not be written to the cache folder
    Cancelled,  // the cache went away during the download
};

struct ImageFetchResult {
    QString file; // the local file of the image, when fetched
    ImageFetchError error = ImageFetchError::None;
    int httpStatus = 0; // for HttpStatus
    bool ok() const { return error == ImageFetchError::None; }
};

// Bytes received so far and the whole size, -1 while unknown.
using ImageFetchProgress = std::function<void(qint64 received, qint64 total)>;

// Remote images (of notices, advertisements, logos) kept as local files.
class ImageCache {
public:
    virtual ~ImageCache() = default;
    // The local file of the address's image when the cache holds it.
    virtual std::optional<QString> cachedFile(const QUrl &url) const = 0;
    // The local file of the address's image, downloaded first when the cache
    // does not hold it. A failed address is not remembered: the next fetch
    // tries again, and how often to try is the caller's choice. progress is
    // called during a download and must stay callable until the fetch ends.
    virtual QCoro::Task<ImageFetchResult> fetch(QUrl url, ImageFetchProgress progress = {}) = 0;
};

} // namespace vesk
