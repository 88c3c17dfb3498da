#pragma once
#include "app/content/aboutscreendeps.h"
#include "app/content/contacttiles.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vesk {

class AppContext;
class ConfigValues;
class LocalisationController;

// The sizes of the contact grid from the remote configuration:
// "contact_menu_width" (default 120) and "contact_menu_vertical_padding"
// (default 30); a value that is no number takes the default, a negative one 0.
struct ContactGridSizes {
    double tileWidth = 120;
    double rowSpacing = 30;
    // Each tile has 15 of margin on every side; the three fillers after the
    // tiles are as wide as a tile with its margins.
    double cellWidth() const { return tileWidth + 30; }
    // Cells that fit one row (at least one), and the even space before,
    // between and after them, in whole pixels.
    int columns(double availableWidth) const;
    double columnSpacing(double availableWidth) const;
};
ContactGridSizes readContactGridSizes(const ConfigValues &config);

// The tile of a contact menu item: its title translated when the texts hold
// it, then filled; its colour, else the theme's; size 16 unless the item
// names one; tappable unless its "valid_route" is false.
ContactTile buildContactTile(const QVariantMap &item, const LocalisationController &l10n, AppContext &context);

// The contact screen: a tile per contact menu item, rebuilt whenever the
// account, the menus, the texts or the configuration change.
class ContactState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The contact route builds its state.")
    Q_PROPERTY(vesk::ContactTiles *tiles READ tiles CONSTANT)
    Q_PROPERTY(double tileWidth READ tileWidth NOTIFY changed)
    Q_PROPERTY(double cellWidth READ cellWidth NOTIFY changed)
    Q_PROPERTY(double rowSpacing READ rowSpacing NOTIFY changed)
public:
    explicit ContactState(AboutScreenDeps deps, QObject *parent = nullptr);

    ContactTiles *tiles() { return &m_tiles; }
    double tileWidth() const { return m_sizes.tileWidth; }
    double cellWidth() const { return m_sizes.cellWidth(); }
    double rowSpacing() const { return m_sizes.rowSpacing; }
    Q_INVOKABLE int columns(double availableWidth) const { return m_sizes.columns(availableWidth); }
    Q_INVOKABLE double columnSpacing(double availableWidth) const { return m_sizes.columnSpacing(availableWidth); }

    // A tap on a tile: its route, unless the item said it is no valid route.
    Q_INVOKABLE void openTile(int index);

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    AboutScreenDeps m_deps;
    ContactTiles m_tiles;
    ContactGridSizes m_sizes;
};

} // namespace vesk
