#include "platform/imagedownload.h"
#include "platform/fileworker.h"

#include <QDir>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace vesk {

ImageDownload::ImageDownload(QNetworkAccessManager &network, QNetworkRequest request, const QString &target, Limits limits,
                             std::function<bool(const QUrl &)> mayFollow, std::function<void()> done)
    : m_file(std::make_unique<QSaveFile>(target)), m_limits(limits), m_mayFollow(std::move(mayFollow)), m_done(std::move(done)) {
    m_promise.start();
    // Each hop of a redirect must meet the same rule as the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    m_reply = network.get(request);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &url) {
        if (m_mayFollow(url)) emit m_reply->redirectAllowed();
        else finish({{}, ImageFetchError::Refused});
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &ImageDownload::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &ImageDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &ImageDownload::onFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        for (const ImageFetchProgress &listener : std::as_const(m_listeners)) listener(received, total);
    });
    // setTransferTimeout only notices silence; a trickling server must end too.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish({{}, ImageFetchError::TimedOut}); });
    m_deadline.start(m_limits.timeout);
}

ImageDownload::~ImageDownload() {
    m_done = nullptr; // the owner is deleting us: nothing to tell it
    cancel();
    if (m_reply) m_reply->deleteLater();
}

void ImageDownload::addProgressListener(ImageFetchProgress listener) { m_listeners.append(std::move(listener)); }

void ImageDownload::cancel() { finish({{}, ImageFetchError::Cancelled}); }

int ImageDownload::status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

void ImageDownload::onMetaData() {
    if (m_finished || status() != 200) return;
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > m_limits.maxBytes) finish({{}, ImageFetchError::TooLarge});
}

void ImageDownload::onReadyRead() {
    if (m_finished || !m_file) return; // ended, or its file is with the worker
    if (status() != 200) {
        // The body of a redirect being followed, or of an answer that is no
        // picture: dropped, and the reply left to end, when onFinished tells
        // the status. Aborting it here would race the error Qt has already
        // queued for that status, which then reaches the reply a second time.
        m_reply->readAll();
        return;
    }
    const QByteArray bytes = m_reply->readAll();
    if (bytes.isEmpty()) return;
    m_received += bytes.size();
    if (m_received > m_limits.maxBytes) {
        finish({{}, ImageFetchError::TooLarge});
        return;
    }
    if (!m_file->isOpen()) {
        QDir().mkpath(QFileInfo(m_file->fileName()).absolutePath());
        if (!m_file->open(QIODevice::WriteOnly)) {
            finish({{}, ImageFetchError::Storage});
            return;
        }
    }
    if (m_file->write(bytes) != bytes.size()) finish({{}, ImageFetchError::Storage});
}

void ImageDownload::onFinished() {
    if (m_finished || !m_file) return;
    const int code = status();
    if (m_reply->error() != QNetworkReply::NoError) {
        // Qt reports 4xx and 5xx as errors: they are answers all the same.
        if (code >= 400) finish({{}, ImageFetchError::HttpStatus, code});
        else finish({{}, ImageFetchError::Network});
        return;
    }
    if (code != 200) {
        finish({{}, ImageFetchError::HttpStatus, code});
        return;
    }
    onReadyRead(); // what arrived with the end of the answer
    if (m_finished) return;
    if (!m_file->isOpen()) finish({{}, ImageFetchError::EmptyBody});
    else commitAndFinish();
}

void ImageDownload::commitAndFinish() {
    // Nothing can end the transfer now but a cancel, which leaves the
    // worker's file be: it is whole, and the next fetch finds it.
    m_deadline.stop();
    const QString name = m_file->fileName();
    std::shared_ptr<QSaveFile> file(m_file.release());
    // Off this thread from here on; the file device posts no events.
    file->moveToThread(nullptr);
    QFuture<bool> done = onFileWorker([file] { return file->commit(); });
    // A child: a download that goes first takes the answer with it.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, name] {
        const bool ok = watcher->result();
        watcher->deleteLater();
        if (ok) finish({name});
        else finish({{}, ImageFetchError::Storage});
    });
    watcher->setFuture(done);
}

void ImageDownload::finish(ImageFetchResult result) {
    if (m_finished) return;
    m_finished = true;
    m_deadline.stop();
    // A committed file is closed already; a partial one goes now, not when
    // this object is deleted, so that a failure leaves nothing behind.
    if (m_file && m_file->isOpen()) {
        m_file->cancelWriting();
        m_file->commit(); // after cancelWriting: removes the partial file
    }
    if (!m_reply->isFinished()) m_reply->abort();
    m_promise.addResult(result);
    m_promise.finish();
    if (m_done) m_done();
}

} // namespace vesk
