/*
 * Restores the application's windows when the desktop reopens it, and passes incoming links to the
 * link source.
 */
#include "runner/appdelegate.h"

#include "platform/linksource.h"

#include <QGuiApplication>
#include <QWindow>

namespace vesk {

bool AppDelegate::reopenWindows() {
    QList<QWindow *> windows;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->type() == Qt::Window || w->type() == Qt::Dialog) windows << w;
    // One visible window is enough to leave all of them alone; hidden ones are then hidden on
    // purpose or not needed.
    for (QWindow *w : windows)
        if (w->isVisible()) return true;
    for (QWindow *w : windows) {
        if (w->windowState() & Qt::WindowMinimized) w->setWindowState(Qt::WindowNoState);
        w->show();
        w->raise();
        w->requestActivate();
    }
    return true;
}

bool AppDelegate::forwardLink(LinkSource &links, const QString &link) {
    if (link.isEmpty()) return false;
    links.deliver(link);
    return true;
}

} // namespace vesk
