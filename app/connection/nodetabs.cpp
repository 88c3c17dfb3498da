/*
 * Serves the node list's tabs to a view from two lists kept in step: entry i of m_regions holds
 * the region rows of tab i. setTabs() compares the tiers first, then either changes labels in
 * place or resets the model while carrying over the rows objects of tiers that stay.
 */
#include "app/connection/nodetabs.h"

namespace vesk {

int NodeTabs::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_tabs.size()); }

QVariant NodeTabs::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Tab &tab = m_tabs.at(index.row());
    switch (role) {
    case LabelRole: return tab.label;
    case TierRole: return tab.tier;
    case TabNameRole: return QStringLiteral("nodeTab_%1").arg(index.row());
    case RegionsRole: return QVariant::fromValue(m_regions.at(index.row()));
    default: return {};
    }
}

QHash<int, QByteArray> NodeTabs::roleNames() const {
    return {{LabelRole, "label"}, {TierRole, "tier"}, {TabNameRole, "tabName"}, {RegionsRole, "regions"}};
}

void NodeTabs::setTabs(const QList<Tab> &tabs) {
    // Order counts: "free", "vip" becoming "vip", "free" is a change of tiers and resets the
    // model.
    bool sameTiers = tabs.size() == m_tabs.size();
    for (int i = 0; sameTiers && i < tabs.size(); ++i) sameTiers = tabs.at(i).tier == m_tabs.at(i).tier;
    if (sameTiers) {
        for (int i = 0; i < tabs.size(); ++i) {
            if (tabs.at(i).label == m_tabs.at(i).label) continue;
            m_tabs[i].label = tabs.at(i).label;
            emit dataChanged(index(i), index(i), {LabelRole});
        }
        return;
    }
    const int before = count();
    beginResetModel();
    QList<RegionRows *> kept;
    // regions() searches the old m_tabs and m_regions, so both may be replaced only after this
    // loop; a tier without rows gets a new object owned by the model.
    for (const Tab &tab : tabs) {
        RegionRows *rows = regions(tab.tier);
        kept << (rows ? rows : new RegionRows(this));
    }
    for (RegionRows *rows : std::as_const(m_regions))
        if (!kept.contains(rows)) rows->deleteLater(); // a view may still hold it until the reset reaches it
    m_regions = kept;
    m_tabs = tabs;
    endResetModel();
    if (before != count()) emit countChanged();
}

RegionRows *NodeTabs::regions(const QString &tier) const {
    for (int i = 0; i < m_tabs.size(); ++i)
        if (m_tabs.at(i).tier == tier) return m_regions.at(i);
    return nullptr;
}

} // namespace vesk
