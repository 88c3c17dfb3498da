#pragma once
#include "platform/imagecache.h"

#include <QFuture>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPromise>
#include <QSaveFile>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace vesk {

// One image transfer into a file: only a 200 answer is written, at most
// maxBytes of it, within one deadline for the whole exchange; the file appears
// whole or not at all. Every waiter awaits the same result.
class ImageDownload : public QObject {
public:
    struct Limits {
        qint64 maxBytes;
        std::chrono::milliseconds timeout;
    };
    // mayFollow decides each redirect; done runs once the result is set.
    ImageDownload(QNetworkAccessManager &network, QNetworkRequest request, const QString &target, Limits limits,
                  std::function<bool(const QUrl &)> mayFollow, std::function<void()> done);
    ~ImageDownload() override;

    QFuture<ImageFetchResult> result() const { return m_promise.future(); }
    void addProgressListener(ImageFetchProgress listener);
    // Ends the transfer with a Cancelled result, when it is still running.
    void cancel();

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    int status() const;
    // The whole file is renamed into place on the file worker: that ends in
    // fdatasync, which the window's thread must not wait for.
    void commitAndFinish();
    void finish(ImageFetchResult result);

    QNetworkReply *m_reply = nullptr;
    std::unique_ptr<QSaveFile> m_file; // handed to the file worker to be committed
    Limits m_limits;
    qint64 m_received = 0;
    QTimer m_deadline;
    std::function<bool(const QUrl &)> m_mayFollow;
    std::function<void()> m_done;
    QList<ImageFetchProgress> m_listeners;
    QPromise<ImageFetchResult> m_promise;
    bool m_finished = false;
};

} // namespace vesk
