#include "app/backend/tlswarmup.h"

#include <QPromise>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>

#include <memory>

namespace vesk {

namespace {

// The library lists each root once per place it is kept (the bundle file
// and the file beside it): each root once, so every handshake's store is
// built from each once.
QList<QSslCertificate> distinctSystemRoots() {
    QList<QSslCertificate> roots;
    QSet<QSslCertificate> seen;
    for (const QSslCertificate &root : QSslConfiguration::systemCaCertificates())
        if (!seen.contains(root)) {
            seen.insert(root);
            roots << root;
        }
    return roots;
}

SystemRoots onWorker(bool warmUp) {
    auto promise = std::make_shared<QPromise<QList<QSslCertificate>>>();
    SystemRoots roots = promise->future();
    promise->start();
    // Qt guards the backend's loading and the library's initialisation, so
    // whoever on the window's thread asks meanwhile waits for this instead of
    // doing it twice.
    QThreadPool::globalInstance()->start([promise, warmUp] {
        const bool tls = QSslSocket::supportsSsl();
        if (tls && warmUp) (void)QSslConfiguration::defaultConfiguration();
        promise->addResult(tls ? distinctSystemRoots() : QList<QSslCertificate>());
        promise->finish();
    });
    return roots;
}

} // namespace

SystemRoots warmUpTlsInBackground() { return onWorker(true); }

SystemRoots readSystemRootsInBackground() { return onWorker(false); }

} // namespace vesk
