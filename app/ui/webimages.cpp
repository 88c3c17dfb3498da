#include "app/ui/webimages.h"

#include "app/ui/webimageprovider.h"

#include <QQmlEngine>
#include <QUrl>

namespace vesk {

namespace {
const QString kScheme = QStringLiteral("image://web/");
}

QString webImageSource(const QString &url) {
    if (url.isEmpty()) return {};
    // One path segment: the provider's id is the address itself.
    return kScheme + QString::fromLatin1(QUrl::toPercentEncoding(url));
}

QString webImageAddress(const QString &id) { return QUrl::fromPercentEncoding(id.toUtf8()); }

WebImages::WebImages(std::shared_ptr<ImageCache> cache, QObject *parent) : QObject(parent), m_cache(std::move(cache)) {}

void WebImages::installProvider(QQmlEngine &engine) const {
    // The engine takes ownership of the provider, which shares the cache.
    engine.addImageProvider(QString::fromLatin1(kProviderId), new WebImageProvider(m_cache));
}

} // namespace vesk
