#pragma once
#include "app/backend/tlswarmup.h"

#include <QFuture>
#include <QList>
#include <QSslCertificate>

namespace vesk {

// Whether the store holds root where the TLS library looks it up while no
// list of roots is set: a file named by its subject hash ("<hash>.0",
// "<hash>.1", ... up to the first name missing) in one of the store's
// folders, holding that very certificate.
bool storeHoldsRoot(const TrustStoreLayout &layout, const QSslCertificate &root);

// What installing the trust came to.
enum class TrustRoad {
    // The store holds every added root: nothing was set, and the library
    // keeps looking the system's roots up as a handshake needs them.
    StoreHoldsTheAddedRoots,
    // A root is missing from it: the store was read and set as the list of
    // roots together with the added ones.
    StoreReadBesideTheAddedRoots,
};

// Makes the process-wide trust the store's roots and the added ones, on a
// worker thread: the look-up, and the store's parsing where it is needed,
// keep off the window's thread. Any list of roots switches the library's own
// look-up off, so where a list is needed it holds the store's roots too.
QFuture<TrustRoad> installTrustInBackground(QList<QSslCertificate> added, TrustStoreLayout layout);

} // namespace vesk
