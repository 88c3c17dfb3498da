#include "app/backend/trustinstall.h"

#include "app/backend/apiclient.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

namespace vesk {

namespace {

// The name the library gives root's files: its subject's hash in eight hex
// digits. Empty when the certificate cannot be decoded.
QString subjectHashName(const QSslCertificate &root) {
    const QByteArray der = root.toDer();
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &bytes, der.size()), &X509_free);
    if (!x509) return {};
    return QStringLiteral("%1").arg(qulonglong(X509_subject_name_hash(x509.get())), 8, 16, QLatin1Char('0'));
}

} // namespace

bool storeHoldsRoot(const TrustStoreLayout &layout, const QSslCertificate &root) {
    const QString hash = subjectHashName(root);
    if (hash.isEmpty()) return false;
    for (const QString &folder : layout.folders) {
        const QDir dir(folder);
        // The library reads the numbered names in turn and stops at the
        // first one missing: a root past a gap is one it never finds.
        for (int n = 0;; ++n) {
            const QString path = dir.filePath(hash + QLatin1Char('.') + QString::number(n));
            if (!QFileInfo::exists(path)) break;
            if (QSslCertificate::fromPath(path, QSsl::Pem).contains(root)) return true;
        }
    }
    return false;
}

QFuture<TrustRoad> installTrustInBackground(QList<QSslCertificate> added, TrustStoreLayout layout) {
    auto promise = std::make_shared<QPromise<TrustRoad>>();
    QFuture<TrustRoad> road = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, added = std::move(added), layout = std::move(layout)] {
        const bool held = std::all_of(added.cbegin(), added.cend(),
                                      [&layout](const QSslCertificate &root) { return storeHoldsRoot(layout, root); });
        if (held) {
            promise->addResult(TrustRoad::StoreHoldsTheAddedRoots);
        } else {
            installRootCertificates(added, readTrustStore(layout));
            promise->addResult(TrustRoad::StoreReadBesideTheAddedRoots);
        }
        promise->finish();
        // The pool's thread may still be alive when the process ends: the
        // TLS library's state for it (its error queue) goes now, not with
        // the thread.
        OPENSSL_thread_stop();
    });
    return road;
}

} // namespace vesk
