#include "app/ui/webimageprovider.h"

#include "app/ui/webimages.h"
#include "platform/imagecache.h"

#include <QImageReader>
#include <QPointer>
#include <QThread>

namespace vesk {

namespace {

// One request of the image reader. It lives on the application's thread,
// where the cache works; the reader picks its result up when it is finished.
class WebImageResponse : public QQuickImageResponse {
public:
    WebImageResponse(std::shared_ptr<ImageCache> cache, QString address, QSize requestedSize)
        : m_cache(std::move(cache)), m_address(std::move(address)), m_requestedSize(requestedSize) {}

    QQuickTextureFactory *textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(m_image); }
    QString errorString() const override { return m_error; }

    void start() {
        [](QPointer<WebImageResponse> self, std::shared_ptr<ImageCache> cache, QUrl url, QSize size) -> QCoro::Task<> {
            ImageFetchResult fetched;
            try {
                auto pending = cache->fetch(url);
                fetched = co_await std::move(pending);
            } catch (const std::exception &) {
                fetched.error = ImageFetchError::Network;
            }
            if (!self) co_return; // the reader gave up and deleted the request
            self->finish(fetched, size);
        }(QPointer<WebImageResponse>(this), m_cache, QUrl(m_address), m_requestedSize);
    }

private:
    void finish(const ImageFetchResult &fetched, const QSize &size) {
        if (fetched.ok()) m_image = readCachedImage(fetched.file, size);
        if (m_image.isNull()) m_error = QStringLiteral("the picture could not be loaded");
        emit finished();
    }

    std::shared_ptr<ImageCache> m_cache;
    QString m_address;
    QSize m_requestedSize;
    QImage m_image;
    QString m_error;
};

} // namespace

QImage readCachedImage(const QString &file, const QSize &requestedSize) {
    QImageReader reader(file);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxWebImagePixels) return {};
    QImage image = reader.read();
    if (image.isNull() || qint64(image.width()) * image.height() > kMaxWebImagePixels) return {};
    if (requestedSize.isValid() && !requestedSize.isEmpty() &&
        (image.width() > requestedSize.width() || image.height() > requestedSize.height()))
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QQuickImageResponse *WebImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize) {
    auto *response = new WebImageResponse(m_cache, webImageAddress(id), requestedSize);
    // The reader asks from its own thread; the cache answers on the one the
    // engine made this provider on, the views' own.
    response->moveToThread(thread());
    QMetaObject::invokeMethod(response, [response] { response->start(); }, Qt::QueuedConnection);
    return response;
}

} // namespace vesk
