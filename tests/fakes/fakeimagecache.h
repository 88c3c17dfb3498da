#pragma once
#include "platform/imagecache.h"

#include <QHash>
#include <QList>

namespace vesk::test {

// Scripted image cache: addresses held, answers of fetches, and a record of
// what was fetched. A fetch of an address with an answer holds it afterwards.
class FakeImageCache : public ImageCache {
public:
    QHash<QUrl, QString> held;                // address to local file
    QHash<QUrl, ImageFetchResult> answers;    // what a fetch gives; missing: Network
    QList<QUrl> fetched;                      // every fetch, in order

    std::optional<QString> cachedFile(const QUrl &url) const override {
        const auto it = held.constFind(url);
        if (it == held.constEnd()) return std::nullopt;
        return *it;
    }

    QCoro::Task<ImageFetchResult> fetch(QUrl url, ImageFetchProgress progress = {}) override {
        fetched << url;
        if (const std::optional<QString> file = cachedFile(url)) co_return ImageFetchResult{*file};
        const ImageFetchResult result = answers.value(url, ImageFetchResult{{}, ImageFetchError::Network});
        if (result.ok()) {
            held.insert(url, result.file);
            if (progress) progress(1, 1);
        }
        co_return result;
    }
};

} // namespace vesk::test
