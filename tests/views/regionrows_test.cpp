// The node list's rows: groups show their children while expanded, and a
// toggle changes only the rows below the group.
#include "app/connection/regionrows.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Builds small trees of regions, groups and a divider, and checks how RegionRows flattens them
// into list rows. The tests load a tree with setEntries, toggle rows by index and compare the
// result as "name@depth" strings, while a spy on modelReset tells a partial change from a full
// rebuild. The last test leaves the model aside and checks the maps that entries turn into. Names
// double as row identifiers here, so they must stay unique within a tree.
RegionEntry region(const QString &code) {
    RegionEntry e;
    e.code = code;
    e.objectName = code;
    return e;
}

RegionEntry group(const QString &name, bool expanded, std::vector<RegionEntry> children) {
    RegionEntry e;
    e.kind = RegionEntry::Kind::Group;
    e.objectName = name;
    e.expanded = expanded;
    e.children = std::move(children);
    return e;
}

// The shown rows as "name@depth".
QStringList shown(const RegionRows &rows) {
    // Reads through the model's roles, as a view does, so the role data is tested along with the
    // row order.
    QStringList out;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QModelIndex at = rows.index(i);
        out << rows.data(at, RegionRows::RowNameRole).toString() + QLatin1Char('@') +
                   QString::number(rows.data(at, RegionRows::DepthRole).toInt());
    }
    return out;
}

// Gives -1 for a name that is not shown. Toggling -1 changes nothing, so a misspelt name shows up
// as unchanged rows, not as an error here.
int rowOf(const RegionRows &rows, const QString &name) {
    for (int i = 0; i < rows.rowCount(); ++i)
        if (rows.data(rows.index(i), RegionRows::RowNameRole).toString() == name) return i;
    return -1;
}

// us; de group (collapsed) of de-1, de-2; an administrators' node group
// (expanded) holding a collapsed group of one node.
std::vector<RegionEntry> tree() {
    RegionEntry divider;
    divider.kind = RegionEntry::Kind::Divider;
    divider.objectName = QStringLiteral("divider");
    return {region(QStringLiteral("us")), group(QStringLiteral("de"), false, {region(QStringLiteral("de-1")), region(QStringLiteral("de-2"))}),
            divider, group(QStringLiteral("nodes"), true, {group(QStringLiteral("fr"), false, {region(QStringLiteral("n1"))})})};
}

TEST(RegionRows, ShowsEachGroupsChildrenOnlyWhileExpanded) {
    RegionRows rows;
    rows.setEntries(tree());
    // "fr" is shown at depth 1 because "nodes" starts expanded; its child "n1" stays out because
    // "fr" itself is collapsed.
    EXPECT_EQ(shown(rows), (QStringList{"us@0", "de@0", "divider@0", "nodes@0", "fr@1"}));
    EXPECT_EQ(rows.data(rows.index(1), RegionRows::KindRole).toInt(), int(RegionRows::Group));
    EXPECT_EQ(rows.data(rows.index(2), RegionRows::KindRole).toInt(), int(RegionRows::Divider));
}

TEST(RegionRows, TogglesChangeOnlyTheRowsBelowTheGroup) {
    struct Step {
        const char *toggled; // the row's name
        QStringList after;
    };
    // The steps build on each other: each starts from the rows the one before left, so their order
    // matters. For example, "n1" returns at depth 2 when "nodes" reopens only because "fr" was
    // expanded two steps earlier.
    const Step steps[] = {
        {"de", {"us@0", "de@0", "de-1@1", "de-2@1", "divider@0", "nodes@0", "fr@1"}},
        {"fr", {"us@0", "de@0", "de-1@1", "de-2@1", "divider@0", "nodes@0", "fr@1", "n1@2"}},
        {"nodes", {"us@0", "de@0", "de-1@1", "de-2@1", "divider@0", "nodes@0"}},
        // Reopened, the inner group keeps the state it had.
        {"nodes", {"us@0", "de@0", "de-1@1", "de-2@1", "divider@0", "nodes@0", "fr@1", "n1@2"}},
        {"de", {"us@0", "de@0", "divider@0", "nodes@0", "fr@1", "n1@2"}},
        // Neither a region nor the divider toggles.
        {"us", {"us@0", "de@0", "divider@0", "nodes@0", "fr@1", "n1@2"}},
        {"divider", {"us@0", "de@0", "divider@0", "nodes@0", "fr@1", "n1@2"}},
    };
    RegionRows rows;
    rows.setEntries(tree());
    // Attached after setEntries, whose own reset would otherwise be counted. A toggle must insert
    // or remove rows without resetting the model.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.toggled);
        rows.toggle(rowOf(rows, QString::fromLatin1(step.toggled)));
        EXPECT_EQ(shown(rows), step.after);
    }
    EXPECT_EQ(resets.size(), 0);
    rows.toggle(-1);
    // The row count is one past the last valid index: with the six rows left here, that is row 6.
    // Both out-of-range calls must leave the rows as they were.
    rows.toggle(rows.rowCount());
    EXPECT_EQ(shown(rows), steps[std::size(steps) - 1].after);
}

TEST(RegionRows, NewEntriesReplaceTheRowsWithTheirOwnExpansion) {
    RegionRows rows;
    rows.setEntries(tree());
    rows.toggle(1); // de open
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    // The fresh tree has "de" collapsed, so the expansion toggled above is dropped with the old
    // entries, in exactly one reset.
    rows.setEntries(tree());
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(shown(rows), (QStringList{"us@0", "de@0", "divider@0", "nodes@0", "fr@1"}));
}

TEST(RegionEntry, MapsKeepTheKeysOfEachKind) {
    RegionEntry node = region(QStringLiteral("de"));
    node.nodeIndex = 2;
    node.node = {{"id", "n2"}, {"host", "n2.nodes.vesk.test"}};
    node.disabled = true;
    const QVariantMap row = node.toMap();
    EXPECT_EQ(row.value("kind"), "row");
    EXPECT_EQ(row.value("nodeIndex"), 2);
    EXPECT_EQ(row.value("node").toMap(), node.node);
    EXPECT_TRUE(row.value("disabled").toBool());
    // An entry whose nodeIndex was never set leaves the key out, so a reader can tell it from one
    // with an index.
    EXPECT_FALSE(region(QStringLiteral("us")).toMap().contains("nodeIndex"));
    const QVariantMap g = group(QStringLiteral("de"), true, {region(QStringLiteral("de-1"))}).toMap();
    EXPECT_EQ(g.value("kind"), "group");
    EXPECT_EQ(g.value("children").toList().size(), 1);
    EXPECT_TRUE(g.value("expanded").toBool());
}

} // namespace
