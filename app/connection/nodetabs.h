#pragma once
#include "app/connection/regionrows.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// The tabs of the node list as the view lists them: "label", "tier",
// "tabName" (the tab's object name) and "regions", the rows of its tier page.
// Each tier keeps its rows object while it has a tab, so a page's list only
// changes its rows.
class NodeTabs : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The node list builds its tabs.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { LabelRole = Qt::UserRole + 1, TierRole, TabNameRole, RegionsRole };

    struct Tab {
        QString label;
        QString tier;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_tabs.size()); }
    // Other tiers than before rebuild the tabs; new labels only relabel them.
    void setTabs(const QList<Tab> &tabs);
    const QList<Tab> &tabs() const { return m_tabs; }
    // The rows of a tier that has a tab; null otherwise.
    RegionRows *regions(const QString &tier) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<Tab> m_tabs;
    QList<RegionRows *> m_regions; // one per tab, owned by this object
};

} // namespace vesk
