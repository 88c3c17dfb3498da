/*
 * Turns the groups of the main menu into flat rows and serves them to QML as a list model.
 * buildMenuItems() puts divider rows between groups and settles each entry's title, icon, sizes
 * and colour up front, so data() only hands out finished values. setEntries() replaces all rows at
 * once and names them in the same pass; rows and names are parallel lists that must keep equal
 * length.
 */
#include "app/content/menuentries.h"

#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/screenstate.h"
#include "app/ui/theme.h"

namespace vesk {

// data() hands out the kind as the number of MenuEntry::Kind, while QML knows the names of
// MenuEntries::Kind, so both must number alike.
static_assert(int(MenuEntry::Kind::Entry) == MenuEntries::Entry && int(MenuEntry::Kind::Divider) == MenuEntries::Divider);

// The fallback texts repeat the member defaults of MenuSizes. A scale of 1.5 gives icons of 36 and
// titles of 30.
MenuSizes MenuSizes::read(const ConfigValues &config) {
    MenuSizes sizes;
    sizes.scale = readConfigNumber(config, QStringLiteral("menu_font_scale"), QStringLiteral("1"));
    sizes.regionMargin = readConfigNumber(config, QStringLiteral("menu_region_margin"), QStringLiteral("16"));
    sizes.verticalPadding = readConfigNumber(config, QStringLiteral("menu_vertical_padding"), QStringLiteral("6"));
    return sizes;
}

std::vector<MenuEntry> buildMenuItems(const QList<MenuGroup> &groups, const MenuSizes &sizes, const LocalisationController &l10n) {
    std::vector<MenuEntry> out;
    for (const MenuGroup &group : groups) {
        // The divider is written before a group and not after it, so none leads or trails: groups
        // A, empty, B give A's rows, one divider, B's rows.
        if (!group.isEmpty() && !out.empty()) {
            MenuEntry divider;
            divider.kind = MenuEntry::Kind::Divider;
            divider.dividerHeight = sizes.regionMargin;
            out.push_back(divider);
        }
        for (const MenuItem &item : group) {
            MenuEntry entry;
            entry.route = item.value(QStringLiteral("route")).toString();
            // A title that is no key of the table is shown as it stands, filled.
            entry.title = l10n.translate(item.value(QStringLiteral("title")).toString());
            const QVariant icon = item.value(QStringLiteral("icon"));
            if (isMaterialIcon(icon)) {
                entry.hasIcon = true;
                entry.iconCode = icon.toMap().value(QStringLiteral("codePoint")).toInt();
                entry.iconMirrored = icon.toMap().value(QStringLiteral("mirrored")).toBool();
            }
            entry.iconSize = sizes.iconSize();
            const QVariant fontSize = item.value(QStringLiteral("font_size"));
            // Menus stores a usable font_size as a double; a value of another type falls back to
            // the configured title size.
            entry.titleSize = fontSize.typeId() == QMetaType::Double ? fontSize.toDouble() : sizes.titleSize();
            const QVariant color = item.value(QStringLiteral("color"));
            entry.color = color.typeId() == QMetaType::QColor ? color.value<QColor>() : QColor::fromRgba(Theme::kBrand);
            entry.verticalPadding = sizes.verticalPadding;
            const QVariant valid = item.value(QStringLiteral("valid_route"));
            // Only a boolean false makes the entry inert; a missing mark leaves it tappable.
            entry.tappable = !(valid.typeId() == QMetaType::Bool && !valid.toBool());
            out.push_back(entry);
        }
    }
    return out;
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int MenuEntries::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

QVariant MenuEntries::data(const QModelIndex &index, int role) const {
    // Turns away rows out of range and child indexes, for which at() below would throw.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const MenuEntry &e = m_entries.at(size_t(index.row()));
    switch (role) {
    case KindRole: return int(e.kind);
    case RouteRole: return e.route;
    case TitleRole: return e.title;
    case HasIconRole: return e.hasIcon;
    case IconCodeRole: return e.iconCode;
    case IconMirroredRole: return e.iconMirrored;
    case IconSizeRole: return e.iconSize;
    case TitleSizeRole: return e.titleSize;
    case ColorRole: return e.color;
    case PaddingRole: return e.verticalPadding;
    case TappableRole: return e.tappable;
    case DividerHeightRole: return e.dividerHeight;
    case EntryNameRole: return m_names.at(size_t(index.row()));
    default: return {};
    }
}

QHash<int, QByteArray> MenuEntries::roleNames() const {
    return {{KindRole, "kind"},           {RouteRole, "route"},           {TitleRole, "title"},
            {HasIconRole, "hasIcon"},     {IconCodeRole, "iconCode"},     {IconMirroredRole, "iconMirrored"},
            {IconSizeRole, "iconSize"},   {TitleSizeRole, "titleSize"},   {ColorRole, "entryColor"},
            {PaddingRole, "padding"},     {TappableRole, "tappable"},     {DividerHeightRole, "dividerHeight"},
            {EntryNameRole, "entryName"}};
}

// Names count per kind, so entry, divider, entry become menuEntry_0, menuDivider_0, menuEntry_1.
// They are rebuilt inside the reset because data() reads both lists by the same row.
void MenuEntries::setEntries(std::vector<MenuEntry> entries) {
    const int before = int(m_entries.size());
    beginResetModel();
    m_entries = std::move(entries);
    m_names.clear();
    int items = 0, dividers = 0;
    for (const MenuEntry &e : m_entries)
        m_names.push_back(e.kind == MenuEntry::Kind::Divider ? QStringLiteral("menuDivider_%1").arg(dividers++)
                                                             : QStringLiteral("menuEntry_%1").arg(items++));
    endResetModel();
    // Sent after the reset ends, so a listener reads the new count from a settled model.
    if (before != int(m_entries.size())) emit countChanged();
}

} // namespace vesk
