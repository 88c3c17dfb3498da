#pragma once
#include <QList>
#include <QSslCertificate>
#include <QStringList>

namespace vesk {

// Where a trust store keeps its roots: folders of files named by subject hash
// (what the TLS library looks up on demand), and the bundle files read when
// those folders hold no such name.
struct TrustStoreLayout {
    QStringList folders;
    QStringList bundles;
    // The places Qt reads the system's roots from.
    static TrustStoreLayout system();
};

// The roots of a trust store: the files named by subject hash in its folders,
// each file once and each root once. A store with no such name is read as Qt
// lists the system's roots: every .pem and .crt file of its folders, then its
// bundles (each once too).
QList<QSslCertificate> readTrustStore(const TrustStoreLayout &layout);

// Loads the TLS backend and initialises its library on a worker thread, so
// that the first secure request and the start-up's trust step do not pay
// for it on the window's thread. Returns at once; called once, as the
// process starts.
void warmUpTlsInBackground();

} // namespace vesk
