#pragma once
#include <QFuture>
#include <QList>
#include <QSslCertificate>

namespace vesk {

// The roots of the system's trust store, as a worker thread reads them.
using SystemRoots = QFuture<QList<QSslCertificate>>;

// Loads the TLS backend and initialises its library on a worker thread, so
// that the first secure request and the start-up's root certificate step do
// not pay for it on the window's thread; then reads the system's roots there,
// which the trust installed at start-up needs (parsing them takes a good part
// of a second). Returns at once; called once, as the application starts.
SystemRoots warmUpTlsInBackground();

// Reads the system's roots on a worker thread.
SystemRoots readSystemRootsInBackground();

} // namespace vesk
