#pragma once
#include <QMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

#include "app/connection/connectionscreendeps.h"
#include "app/connection/nodecontroller.h"
#include "app/connection/nodetabs.h"
#include "app/connection/regionrows.h"
#include "app/foundation/taskscope.h"
#include "app/ui/materialicons.h"

namespace vesk {

// One tab of the node list: its label candidates and the tier it lists.
struct NodeTab {
    QStringList labelKeys;
    QString tier;
};
// The tabs for a user: three, plus the other free tier for administrators.
QList<NodeTab> nodeListTabs(bool admin, bool useSignupTier);
// Regions by weight (codes without weight last), equal weights by their
// lower-cased codes.
QStringList sortRegionCodes(QStringList codes, const QMap<QString, qint64> &weights);
// Sorted codes grouped by base code, groups in order of their first code.
QList<std::pair<QString, QStringList>> groupRegionCodes(const QStringList &sortedCodes);
// Whether "country_icon_hidden" hides the country button for a country.
bool countryButtonHidden(const QString &hiddenConfig, const QString &countryCode);

// The state behind the node list screen and its tier pages.
class NodeListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The node list route builds its state.")
    Q_PROPERTY(QVariantMap args READ args WRITE setArgs NOTIFY changed)
    Q_PROPERTY(int initialTab READ initialTab NOTIFY changed)
    // One tab per tier, each with the rows of its page.
    Q_PROPERTY(vesk::NodeTabs *tabs READ tabs CONSTANT)
    Q_PROPERTY(bool countryButtonVisible READ countryButtonVisible NOTIFY changed)
    Q_PROPERTY(QString noticeBar READ noticeBar NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    explicit NodeListState(ConnectionScreenDeps deps, QObject *parent = nullptr);

    QVariantMap args() const { return m_args; }
    void setArgs(const QVariantMap &args);
    int initialTab() const { return m_args.value(QStringLiteral("initialTab")).toInt(); }
    NodeTabs *tabs() { return &m_tabs; }
    bool countryButtonVisible() const;
    QString noticeBar() const;
    bool loading() const;

    // The entries of a tier page: regions, groups of regions sharing a base
    // code and, for administrators, the divider and the node groups.
    std::vector<RegionEntry> entries(const QString &tier) const;
    // The same as maps: "row" {code, title, flag, selected}, "group"
    // {title, flag, expanded, children}, "divider", and node rows for
    // administrators {code, nodeIndex, node, title, disabled, selected}.
    QVariantList rows(const QString &tier) const;
    // A press on a region row.
    Q_INVOKABLE void pickRegion(const QString &tier, const QString &code);
    // A press on an administrator's node row: node is the row's "node", the
    // texts that name the node it showed. Tests that node, or nothing when the
    // region no longer lists it.
    Q_INVOKABLE void pickNode(const QString &tier, const QString &code, const QVariantMap &node);
    Q_INVOKABLE void openCountryDialog();
    // A row's flag would not load: the brand flag stands in for its code.
    Q_INVOKABLE void flagFailed(const QString &code);
    Q_INVOKABLE void openNoticeLink();

    Q_INVOKABLE int icon(const QString &name, int fallback = MaterialIcon::Menu) const;

Q_SIGNALS:
    void changed();

private:
    void onDependenciesChanged();
    void startRegionTest(const QString &tier, const QString &code, const QList<NodePtr> &nodes);
    // None for a node that is no longer listed.
    std::optional<RegionEntry> regionRow(const QString &tier, const QString &code, int nodeIndex = -1) const;
    // A region's nodes as its node rows list them: the enabled, then the disabled.
    QList<NodePtr> regionNodes(const QString &tier, const QString &code) const;
    RegionEntry regionGroup(const QString &tier, const QString &base, const QStringList &codes, bool nodeMode,
                            const QString &parentCode = {}) const;

    ConnectionScreenDeps m_deps;
    NodeController *m_nodes;
    TaskScope m_tasks;
    QVariantMap m_args;
    std::optional<QString> m_lastCountryCode;
    NodeTabs m_tabs;
};

} // namespace vesk
