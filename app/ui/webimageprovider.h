#pragma once
#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <memory>

namespace vesk {

class ImageCache;

// The largest picture decoded from the cache, in pixels: a small file can
// still describe a huge image.
constexpr qint64 kMaxWebImagePixels = 4096LL * 4096LL;
// The picture of a cached file, scaled down to the requested size when one
// is given; a null image when it cannot be read or is too large.
QImage readCachedImage(const QString &file, const QSize &requestedSize = {});

// "image://web/<address>": the picture of an address through the image
// cache, fetched on the application's thread whatever thread asks.
class WebImageProvider : public QQuickAsyncImageProvider {
public:
    explicit WebImageProvider(std::shared_ptr<ImageCache> cache) : m_cache(std::move(cache)) {}
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    std::shared_ptr<ImageCache> m_cache;
};

} // namespace vesk
