/*
 * Registers the about and contact pages, each with a factory that builds its state object under
 * the given parent.
 */
#include "app/content/aboutroutes.h"

#include "app/content/aboutstate.h"
#include "app/content/contactstate.h"
#include "app/ui/screenroutes.h"

namespace vesk {

void registerAboutRoutes(ScreenRoutes &routes, AboutScreenDeps deps) {
    // The factories outlive this call, so they copy deps; the services it refers to must outlive
    // the routes.
    routes.add({QStringLiteral("about"), QStringLiteral("qrc:/Vesk/AboutPage.qml"), {},
                [deps](const QVariantMap &, QObject *parent) -> QObject * { return new AboutState(deps, parent); }});
    routes.add({QStringLiteral("contact"), QStringLiteral("qrc:/Vesk/ContactPage.qml"), {},
                [deps](const QVariantMap &, QObject *parent) -> QObject * { return new ContactState(deps, parent); }});
}

} // namespace vesk
