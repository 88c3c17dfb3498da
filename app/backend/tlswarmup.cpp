#include "app/backend/tlswarmup.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>

namespace vesk {

void warmUpTlsInBackground() {
    // Qt guards the backend's loading and the library's initialisation, so
    // whoever on the window's thread asks meanwhile waits for this instead of
    // doing it twice.
    QThreadPool::globalInstance()->start([] {
        if (QSslSocket::supportsSsl()) (void)QSslConfiguration::defaultConfiguration();
    });
}

} // namespace vesk
