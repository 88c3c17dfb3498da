/*
 * Turns the contact menu items into the tiles of a grid and opens the route of a tapped one. A
 * change of account, menus, texts or configuration leads to a full rebuild, which replaces both
 * the tile model and the sizes; nothing is patched in place. The grid calculations work on the
 * sizes of the latest rebuild, and a tap is resolved against the tiles of that same rebuild.
 */
#include "app/content/contactstate.h"

#include "app/account/accountcontroller.h"
#include "app/backend/remoteconfig.h"
#include "app/content/menus.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/navigator.h"
#include "app/ui/screenstate.h"
#include "app/ui/theme.h"

#include <cmath>

namespace vesk {

// A width of 500 with 150 wide cells gives floor(3.33) = 3 columns; a width of 100 gives 0, raised
// to 1 so that the spacing never counts zero cells.
int ContactGridSizes::columns(double availableWidth) const {
    return std::max(1, int(std::floor(availableWidth / cellWidth())));
}

// The leftover is shared by n + 1 gaps: 500 - 3 * 150 = 50 over 4 gaps gives 12. When a single
// cell is wider than the row the result would be negative, hence the lower bound of 0.
double ContactGridSizes::columnSpacing(double availableWidth) const {
    const int n = columns(availableWidth);
    return std::max(0.0, std::floor((availableWidth - n * cellWidth()) / (n + 1)));
}

ContactGridSizes readContactGridSizes(const ConfigValues &config) {
    ContactGridSizes sizes;
    sizes.tileWidth = readConfigNumber(config, QStringLiteral("contact_menu_width"), QStringLiteral("120"));
    sizes.rowSpacing = readConfigNumber(config, QStringLiteral("contact_menu_vertical_padding"), QStringLiteral("30"));
    return sizes;
}

ContactState::ContactState(AboutScreenDeps deps, QObject *parent) : QObject(parent), m_deps(deps) {
    connect(&m_deps.account, &AccountController::changed, this, &ContactState::rebuild);
    connect(&m_deps.menus, &Menus::changed, this, &ContactState::rebuild);
    connect(&m_deps.l10n, &LocalisationController::changed, this, &ContactState::rebuild);
    connect(&m_deps.config, &RemoteConfig::applied, this, &ContactState::rebuild);
    rebuild();
}

ContactTile buildContactTile(const QVariantMap &item, const LocalisationController &l10n, AppContext &context) {
    ContactTile tile;
    const QString title = item.value(QStringLiteral("title")).toString();
    tile.title = context.fillTemplate(l10n.translate(title));
    if (isMaterialIcon(item.value(QStringLiteral("icon")))) {
        const QVariantMap icon = item.value(QStringLiteral("icon")).toMap();
        tile.codePoint = icon.value(QStringLiteral("codePoint")).toInt();
        tile.mirrored = icon.value(QStringLiteral("mirrored")).toBool();
    }
    const QVariant color = item.value(QStringLiteral("color"));
    tile.color = color.typeId() == QMetaType::QColor ? color.value<QColor>() : QColor::fromRgba(Theme::kBrand);
    // Only a value held as a double replaces the tile's default size.
    if (item.value(QStringLiteral("font_size")).typeId() == QMetaType::Double)
        tile.fontSize = item.value(QStringLiteral("font_size")).toDouble();
    tile.route = item.value(QStringLiteral("route")).toString();
    const QVariant valid = item.value(QStringLiteral("valid_route"));
    // A missing value, or one that is not a boolean, leaves the tile tappable.
    tile.tappable = !(valid.typeId() == QMetaType::Bool && !valid.toBool());
    return tile;
}

void ContactState::rebuild() {
    QList<ContactTile> tiles;
    for (const MenuItem &item : m_deps.menus.contactMenus()) tiles << buildContactTile(item, m_deps.l10n, m_deps.context);
    m_sizes = readContactGridSizes(m_deps.config);
    // The sizes are replaced first, so that a view laying itself out during the model reset
    // already computes with the new ones.
    m_tiles.reset(std::move(tiles));
    emit changed();
}

void ContactState::openTile(int index) {
    if (index < 0 || index >= m_tiles.tiles().size()) return;
    const ContactTile &tile = m_tiles.tiles().at(index);
    if (!tile.tappable) return;
    // Routes and addresses of the menu come from the configuration.
    OpenRouteOptions options;
    options.origin = UrlOrigin::Config;
    m_deps.navigator.startOpenRoute(tile.route, options);
}

} // namespace vesk
