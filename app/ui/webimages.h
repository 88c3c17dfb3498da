#pragma once
#include "app/foundation/viewservices.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <memory>

class QQmlEngine;

namespace vesk {

class ImageCache;

// The address a view gives an Image to show a remote picture through the
// image cache: "image://web/" and the percent-encoded address.
QString webImageSource(const QString &url);
// The remote address inside such a source's id; empty when it holds none.
QString webImageAddress(const QString &id);

// Remote pictures for the views: the image cache behind the engine's "web"
// image provider, and the sources views name.
class WebImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The one the composition root bound to the asking engine.
    static WebImages *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<WebImages>(engine); }
    explicit WebImages(std::shared_ptr<ImageCache> cache, QObject *parent = nullptr);

    static constexpr const char *kProviderId = "web";

    ImageCache &cache() const { return *m_cache; }
    // Hands the engine the "web" provider over this cache.
    void installProvider(QQmlEngine &engine) const;
    Q_INVOKABLE QString source(const QString &url) const { return webImageSource(url); }

private:
    std::shared_ptr<ImageCache> m_cache;
};

} // namespace vesk
