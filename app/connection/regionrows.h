#pragma once
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vesk {

// One entry of a tier page of the node list: a region (or, for
// administrators, one node of a region), a group of regions sharing a base
// code, or the divider before the administrators' node groups.
struct RegionEntry {
    enum class Kind { Region, Group, Divider };
    Kind kind = Kind::Region;
    QString tier;
    QString code;
    QString title;
    QString flag;
    int nodeIndex = -1; // a node row: the node's place in its region's nodes (enabled, then disabled), for its name; -1 for a region
    // A node row: the texts that name its node ("id", "host", "ip", "port",
    // each only when the node has it). A press goes to the node they name, so
    // a press after the list changed never lands on another node at that place.
    QVariantMap node;
    QString objectName; // the name the view gives the row
    bool selected = false;
    bool disabled = false;
    bool expanded = false; // a group, at first
    std::vector<RegionEntry> children;

    // The row as a map: {kind: "row"|"group"|"divider", ...} with the keys
    // each kind has; a group's children nested.
    QVariantMap toMap() const;
};

// The rows of one tier page as the view lists them: the entries in order,
// each group followed by its children while it is expanded, with the depth
// of each row. Expanding or collapsing a group changes only the rows below it.
class RegionRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The node list builds its rows.")
public:
    enum Kind { Region, Group, Divider };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        TierRole,
        CodeRole,
        TitleRole,
        FlagRole,
        NodeIndexRole,
        NodeRole,
        RowNameRole,
        SelectedRole,
        DisabledRole,
        ExpandedRole,
        DepthRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // New entries replace the old, groups expanded as the entries say.
    void setEntries(std::vector<RegionEntry> entries);
    const std::vector<RegionEntry> &entries() const { return m_entries; }
    // Expands a collapsed group row or collapses an expanded one.
    Q_INVOKABLE void toggle(int row);

private:
    struct Shown {
        RegionEntry *entry;
        int depth;
    };
    void appendShown(QList<Shown> &out, std::vector<RegionEntry> &entries, int depth);
    // The rows a group's children take while it is expanded.
    QList<Shown> shownChildren(const Shown &group);

    std::vector<RegionEntry> m_entries;
    QList<Shown> m_shown;
};

} // namespace vesk
