#include "app/backend/tlswarmup.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>

#include <memory>

namespace vesk {

namespace {

// The roots the TLS library looks up on demand while no list of roots is
// set: the files named by subject hash in the folders Qt hands it. Qt's own
// list of the system's roots reads every file of those folders, and so
// parses each root twice where a bundle file lies beside them, at twice the
// cost; only the hashed names, each file once.
QList<QSslCertificate> distinctSystemRoots() {
    static const char *const kFolders[] = {"/etc/ssl/certs/",       "/usr/lib/ssl/certs/", "/usr/share/ssl/",
                                           "/usr/local/ssl/",       "/var/ssl/certs/",     "/usr/local/ssl/certs/",
                                           "/etc/openssl/certs/",   "/opt/openssl/certs/", "/etc/ssl/"};
    static const QRegularExpression hashed(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    QSet<QString> files;
    QList<QSslCertificate> roots;
    QSet<QSslCertificate> seen;
    for (const char *folder : kFolders) {
        const QFileInfoList entries = QDir(QString::fromLatin1(folder)).entryInfoList(QDir::Files | QDir::Readable);
        for (const QFileInfo &entry : entries) {
            if (!hashed.match(entry.fileName()).hasMatch()) continue;
            const QString file = entry.canonicalFilePath();
            if (file.isEmpty() || files.contains(file)) continue;
            files.insert(file);
            for (const QSslCertificate &root : QSslCertificate::fromPath(file, QSsl::Pem))
                if (!seen.contains(root)) {
                    seen.insert(root);
                    roots << root;
                }
        }
    }
    // No hashed names (a system that keeps only a bundle): Qt then trusts
    // its whole list, read up front.
    if (files.isEmpty()) return QSslConfiguration::systemCaCertificates();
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
