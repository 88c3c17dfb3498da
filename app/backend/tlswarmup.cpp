#include "app/backend/tlswarmup.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>

#include <atomic>

namespace vesk {

void warmUpTlsInBackground() {
    static std::atomic_bool started{false};
    if (started.exchange(true)) return;
    // Qt guards the backend's loading and the library's initialisation, so
    // whoever on the window's thread asks meanwhile waits for this instead of
    // doing it twice.
    QThreadPool::globalInstance()->start([] {
        if (QSslSocket::supportsSsl()) (void)QSslConfiguration::defaultConfiguration();
    });
}

} // namespace vesk
