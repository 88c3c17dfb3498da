/*
 * Feeds the main menu page: a change of account, menus, configuration or language rebuilds the row
 * list from the groups Menus holds and then emits changed(), on which the sign-in properties are
 * read afresh. Those are computed from the account at each read, so no copy can go stale. Taps end
 * in openInPlace(), which asks the navigator to replace the menu's route.
 */
#include "app/content/mainmenustate.h"

#include "app/account/accountcontroller.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/brandassets.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/navigator.h"

namespace vesk {

MainMenuState::MainMenuState(SettingsScreenDeps deps, QObject *parent)
    : QObject(parent), m_deps(deps), m_sizes(MenuSizes::read(deps.config)), m_entries(this), m_tasks(deps.errors) {
    const auto redraw = [this] {
        rebuild();
        emit changed();
    };
    connect(&m_deps.account, &AccountController::changed, this, redraw);
    connect(&m_deps.menus, &Menus::changed, this, redraw);
    connect(&m_deps.config, &RemoteConfig::applied, this, redraw);
    connect(&m_deps.l10n, &LocalisationController::changed, this, redraw);
    // The path may arrive after the page is up, so brandSource has its own signal; the prefix
    // turns a resource path into a URL that QML can load.
    m_tasks.then(m_deps.brand.load(kBrandPattern), [this](QString path) {
        m_brandSource = QStringLiteral("qrc:/") + path;
        emit brandSourceChanged();
    });
    rebuild();
}

void MainMenuState::rebuild() {
    m_entries.setEntries(buildMenuItems(m_deps.menus.mainMenuGroups(), MenuSizes::read(m_deps.config), m_deps.l10n));
}

QString MainMenuState::signInRoute() const {
    return m_deps.account.isSignedIn() ? QStringLiteral("logout") : QStringLiteral("login");
}

// Without a matching icon the lookup is an invalid variant, whose empty map gives 0 here and false
// for the mirrored flag.
int MainMenuState::signInIcon() const {
    return lookupMenuIcon(signInRoute()).toMap().value(QStringLiteral("codePoint")).toInt();
}

bool MainMenuState::signInIconMirrored() const {
    return lookupMenuIcon(signInRoute()).toMap().value(QStringLiteral("mirrored")).toBool();
}

QString MainMenuState::signInTitle() const { return m_deps.l10n.translate(lookupMenuTitleKey(signInRoute())); }

void MainMenuState::openInPlace(const QString &route) {
    OpenRouteOptions options;
    options.replace = true;
    // Menu routes are the configuration's (or built from it): its links may be filled.
    options.origin = UrlOrigin::Config;
    m_deps.navigator.startOpenRoute(route, options);
}

// The row number comes from QML, so it is checked before use; dividers share the numbering and do
// nothing when tapped.
void MainMenuState::openEntry(int row) {
    const std::vector<MenuEntry> &entries = m_entries.entries();
    if (row < 0 || size_t(row) >= entries.size()) return;
    const MenuEntry &entry = entries.at(size_t(row));
    if (entry.kind != MenuEntry::Kind::Entry || !entry.tappable) return;
    openInPlace(entry.route);
}

void MainMenuState::openSignIn() { openInPlace(signInRoute()); }

} // namespace vesk
