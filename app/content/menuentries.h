#pragma once
#include "app/content/menus.h"

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vesk {

class ConfigValues;
class LocalisationController;

// The sizes of the main menu the remote configuration tunes: text values
// read as numbers, the default when a value is not one, 0 for a negative one.
struct MenuSizes {
    double scale = 1;           // "menu_font_scale": icons 24 x scale, titles 20 x scale
    double regionMargin = 16;   // "menu_region_margin": the gap between two groups
    double verticalPadding = 6; // "menu_vertical_padding": the least padding of an entry

    static MenuSizes read(const ConfigValues &config);
    double iconSize() const { return 24 * scale; }
    double titleSize() const { return 20 * scale; }
};

// One row of the main menu's list: an entry or the invisible gap between two groups.
struct MenuEntry {
    enum class Kind { Entry, Divider };
    Kind kind = Kind::Entry;
    double dividerHeight = 0;
    QString route;
    QString title;
    bool hasIcon = false;
    int iconCode = 0;
    bool iconMirrored = false;
    double iconSize = 0;
    double titleSize = 0;
    QColor color;
    double verticalPadding = 0;
    // An entry the configuration marks "valid_route" false is drawn but does nothing.
    bool tappable = true;
};

// The rows of the main menu's groups in order: a divider between two groups
// that both have entries (empty groups add nothing), each item with its icon
// and translated title in its colour (the theme's primary one when it has
// none) at the item's title size or the configured one.
std::vector<MenuEntry> buildMenuItems(const QList<MenuGroup> &groups, const MenuSizes &sizes,
                                      const LocalisationController &l10n);

// The main menu's rows as the view lists them.
class MenuEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main menu builds its entries.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Kind { Entry, Divider };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        RouteRole,
        TitleRole,
        HasIconRole,
        IconCodeRole,
        IconMirroredRole,
        IconSizeRole,
        TitleSizeRole,
        ColorRole,
        PaddingRole,
        TappableRole,
        DividerHeightRole,
        EntryNameRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(std::vector<MenuEntry> entries);
    const std::vector<MenuEntry> &entries() const { return m_entries; }

Q_SIGNALS:
    void countChanged();

private:
    std::vector<MenuEntry> m_entries;
    std::vector<QString> m_names; // "menuEntry_<n>" and "menuDivider_<n>", counted per kind
};

} // namespace vesk
