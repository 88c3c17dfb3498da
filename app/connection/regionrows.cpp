/*
 * Flattens a tree of region entries into a list model and keeps that list in step as groups open
 * and close. setEntries() stores the tree and rebuilds the flat list, data() reads through it, and
 * toggle() inserts or removes just the affected run of rows. The flat list holds bare pointers
 * into the stored tree, so the tree's vectors must not grow, shrink or be replaced without a
 * reset.
 */
#include "app/connection/regionrows.h"

namespace vesk {

// data() returns an entry's kind as a plain int, which matches the Kind enum registered with QML
// only while both enums number their values alike.
static_assert(int(RegionEntry::Kind::Region) == RegionRows::Region && int(RegionEntry::Kind::Group) == RegionRows::Group &&
              int(RegionEntry::Kind::Divider) == RegionRows::Divider);

QVariantMap RegionEntry::toMap() const {
    switch (kind) {
    case Kind::Divider: return {{QStringLiteral("kind"), QStringLiteral("divider")}};
    case Kind::Group: {
        QVariantList list;
        for (const RegionEntry &child : children) list << child.toMap();
        return {{QStringLiteral("kind"), QStringLiteral("group")}, {QStringLiteral("title"), title},
                {QStringLiteral("flag"), flag},                    {QStringLiteral("expanded"), expanded},
                {QStringLiteral("children"), list},                {QStringLiteral("objectName"), objectName}};
    }
    case Kind::Region: break;
    }
    QVariantMap row{{QStringLiteral("kind"), QStringLiteral("row")}, {QStringLiteral("tier"), tier},
                    {QStringLiteral("code"), code},                  {QStringLiteral("flag"), flag},
                    {QStringLiteral("objectName"), objectName},      {QStringLiteral("title"), title},
                    {QStringLiteral("selected"), selected}};
    // A region row keeps nodeIndex at -1 and leaves these keys out, even if disabled is set.
    if (nodeIndex >= 0) {
        row.insert(QStringLiteral("nodeIndex"), nodeIndex);
        row.insert(QStringLiteral("disabled"), disabled);
        row.insert(QStringLiteral("node"), node);
    }
    return row;
}

int RegionRows::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_shown.size()); }

QVariant RegionRows::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Shown &shown = m_shown.at(index.row());
    const RegionEntry &e = *shown.entry;
    switch (role) {
    case KindRole: return int(e.kind);
    case TierRole: return e.tier;
    case CodeRole: return e.code;
    case TitleRole: return e.title;
    case FlagRole: return e.flag;
    case NodeIndexRole: return e.nodeIndex;
    case NodeRole: return e.node;
    case RowNameRole: return e.objectName;
    case SelectedRole: return e.selected;
    case DisabledRole: return e.disabled;
    case ExpandedRole: return e.expanded;
    case DepthRole: return shown.depth;
    default: return {};
    }
}

QHash<int, QByteArray> RegionRows::roleNames() const {
    return {{KindRole, "kind"},         {TierRole, "tier"},         {CodeRole, "code"},
            {TitleRole, "title"},       {FlagRole, "flag"},         {NodeIndexRole, "nodeIndex"},
            {NodeRole, "node"},         {RowNameRole, "rowName"},   {SelectedRole, "selected"},
            {DisabledRole, "disabled"}, {ExpandedRole, "expanded"}, {DepthRole, "depth"}};
}

// Walks depth first, so a group's children land right after it. A collapsed group's subtree is
// skipped whole, whatever the flags of groups inside it say.
void RegionRows::appendShown(QList<Shown> &out, std::vector<RegionEntry> &entries, int depth) {
    for (RegionEntry &e : entries) {
        out << Shown{&e, depth};
        if (e.kind == RegionEntry::Kind::Group && e.expanded) appendShown(out, e.children, depth + 1);
    }
}

QList<RegionRows::Shown> RegionRows::shownChildren(const Shown &group) {
    QList<Shown> out;
    appendShown(out, group.entry->children, group.depth + 1);
    return out;
}

void RegionRows::setEntries(std::vector<RegionEntry> entries) {
    beginResetModel();
    // The shown rows point into the entries, so both change together.
    m_entries = std::move(entries);
    m_shown.clear();
    appendShown(m_shown, m_entries, 0);
    endResetModel();
}

void RegionRows::toggle(int row) {
    if (row < 0 || row >= m_shown.size()) return;
    // A copy, since the list it comes from changes below and a reference into it could dangle.
    const Shown group = m_shown.at(row);
    if (group.entry->kind != RegionEntry::Kind::Group) return;
    if (group.entry->expanded) {
        // Deeper rows that follow directly belong to the group, nested ones included. A group at
        // row 2, depth 0, with rows 3 and 4 at depth 1 and row 5 at depth 0 gives end 5: rows 3 to
        // 4 go, 5 - 2 - 1 = 2 of them.
        int end = row + 1;
        while (end < m_shown.size() && m_shown.at(end).depth > group.depth) ++end;
        if (end > row + 1) {
            beginRemoveRows({}, row + 1, end - 1);
            m_shown.remove(row + 1, end - row - 1);
            endRemoveRows();
        }
        group.entry->expanded = false;
    } else {
        group.entry->expanded = true;
        const QList<Shown> children = shownChildren(group);
        // An empty group only flips its flag, as beginInsertRows() needs a last row that is not
        // before the first.
        if (!children.isEmpty()) {
            beginInsertRows({}, row + 1, row + int(children.size()));
            for (int i = 0; i < children.size(); ++i) m_shown.insert(row + 1 + i, children.at(i));
            endInsertRows();
        }
    }
    // The group keeps its own row number, since only rows after it moved.
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {ExpandedRole});
}

} // namespace vesk
