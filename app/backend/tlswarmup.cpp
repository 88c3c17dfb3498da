#include "app/backend/tlswarmup.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>

namespace vesk {

namespace {

// Each certificate once, in the order first read.
void addDistinct(QList<QSslCertificate> &roots, QSet<QSslCertificate> &seen, const QList<QSslCertificate> &read) {
    for (const QSslCertificate &root : read)
        if (!seen.contains(root)) {
            seen.insert(root);
            roots << root;
        }
}

} // namespace

TrustStoreLayout TrustStoreLayout::system() {
    return TrustStoreLayout{
        {QStringLiteral("/etc/ssl/certs/"), QStringLiteral("/usr/lib/ssl/certs/"), QStringLiteral("/usr/share/ssl/"),
         QStringLiteral("/usr/local/ssl/"), QStringLiteral("/var/ssl/certs/"), QStringLiteral("/usr/local/ssl/certs/"),
         QStringLiteral("/etc/openssl/certs/"), QStringLiteral("/opt/openssl/certs/"), QStringLiteral("/etc/ssl/")},
        {QStringLiteral("/etc/pki/tls/certs/ca-bundle.crt"), QStringLiteral("/usr/local/share/certs/ca-root-nss.crt")},
    };
}

// The roots the TLS library looks up on demand while no list of roots is
// set: the files named by subject hash in the folders Qt hands it. Qt's own
// list of the system's roots reads every .pem and .crt file of those
// folders, and so parses each root twice where a bundle file lies beside
// them, at twice the cost; only the hashed names, each file once. Folders
// are often links to one another, and hashed names links to a file beside
// them: the canonical path counts.
QList<QSslCertificate> readTrustStore(const TrustStoreLayout &layout) {
    static const QRegularExpression hashed(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    static const QRegularExpression listed(QStringLiteral("\\.(pem|crt)$"));
    QSet<QString> files;
    QList<QSslCertificate> roots;
    QSet<QSslCertificate> seen;
    for (const QString &folder : layout.folders) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable);
        for (const QFileInfo &entry : entries) {
            if (!hashed.match(entry.fileName()).hasMatch()) continue;
            const QString file = entry.canonicalFilePath();
            if (file.isEmpty() || files.contains(file)) continue;
            files.insert(file);
            addDistinct(roots, seen, QSslCertificate::fromPath(file, QSsl::Pem));
        }
    }
    if (!files.isEmpty()) return roots;
    // No hashed names (a system that keeps only a bundle): what Qt would
    // trust, its whole list.
    for (const QString &folder : layout.folders) {
        for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Readable)) {
            if (!listed.match(entry.fileName()).hasMatch()) continue;
            const QString file = entry.canonicalFilePath();
            if (file.isEmpty() || files.contains(file)) continue;
            files.insert(file);
            addDistinct(roots, seen, QSslCertificate::fromPath(file, QSsl::Pem));
        }
    }
    for (const QString &bundle : layout.bundles) {
        const QString file = QFileInfo(bundle).canonicalFilePath();
        if (file.isEmpty() || files.contains(file)) continue;
        files.insert(file);
        addDistinct(roots, seen, QSslCertificate::fromPath(file, QSsl::Pem));
    }
    return roots;
}

void warmUpTlsInBackground() {
    // Qt guards the backend's loading and the library's initialisation, so
    // whoever asks meanwhile waits for this instead of doing it twice.
    QThreadPool::globalInstance()->start([] {
        if (QSslSocket::supportsSsl()) (void)QSslConfiguration::defaultConfiguration();
    });
}

} // namespace vesk
