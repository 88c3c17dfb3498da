/*
 * Registers four pages with the router, each pairing a route name and a QML file with a factory
 * that builds the page's state object.
 */
#include "app/content/settingsroutes.h"

#include "app/content/countrypagestate.h"
#include "app/content/languagesstate.h"
#include "app/content/mainmenustate.h"
#include "app/content/settingsstate.h"
#include "app/ui/screenroutes.h"

namespace vesk {

namespace {
// The returned factory copies deps, a struct of references, so the services must outlive the
// routes. Each call builds a fresh State with the given parent and ignores the map it is passed.
template <class State> std::function<QObject *(const QVariantMap &, QObject *)> stateOf(SettingsScreenDeps deps) {
    return [deps](const QVariantMap &, QObject *parent) -> QObject * { return new State(deps, parent); };
}
} // namespace

void registerSettingsRoutes(ScreenRoutes &routes, SettingsScreenDeps deps) {
    routes.add({QStringLiteral("menu"), QStringLiteral("qrc:/Vesk/MainMenuPage.qml"), {}, stateOf<MainMenuState>(deps)});
    routes.add({QStringLiteral("setting"), QStringLiteral("qrc:/Vesk/SettingsPage.qml"), {}, stateOf<SettingsState>(deps)});
    routes.add({QStringLiteral("languages"), QStringLiteral("qrc:/Vesk/LanguagesPage.qml"), {}, stateOf<LanguagesState>(deps)});
    routes.add({QStringLiteral("country"), QStringLiteral("qrc:/Vesk/CountryPage.qml"), {}, stateOf<CountryPageState>(deps)});
}

} // namespace vesk
