#pragma once
#include "app/foundation/viewservices.h"
#include "app/connection/nodeprobe.h"
#include "app/connection/regiontestui.h"
#include "app/foundation/taskscope.h"
#include "app/tunnel/servernode.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// The tier of the free nodes a new account may use once signed up.
inline const QString kSignupTier = QStringLiteral("free_signup");

class AnalyticsService;
class ApiClient;
class BrandAssets;
class CountryDetection;
class CountryState;
class FlagSource;
class HostState;
class SecureValueStore;

// A node as the tables and the selection share it: a probe stamps the very
// object the lists hold.
using NodePtr = std::shared_ptr<ServerNode>;
// tier key -> region code -> nodes
using NodeTiers = QMap<QString, QMap<QString, QList<NodePtr>>>;

// The part of a node answer the tables can file: the tiers that are lists,
// with their items that are maps with a text "region". What is dropped is
// logged.
QVariantMap readableNodeAnswer(const QVariantMap &answer);

// The current choice of node.
struct NodeChoice {
    QString type;   // the tier key
    QString region; // the region code
    NodePtr selected;
};

// What the node holder reads of the signed-in account.
struct NodeAccount {
    QString token;
    std::optional<QString> userType; // the current user's plan type; none: no current user
    bool isAdmin = false;
    // The audience type the node list is asked for ("guest", "new", "free_purchased" ...);
    // none: the plan type stands in.
    std::optional<QString> audienceType;
};

// The timers of a region test; tests shorten them.
struct RegionTestTiming {
    std::chrono::milliseconds pickInterval{3000};
    std::chrono::milliseconds countdownStep{1000};
    std::chrono::milliseconds pickWait{500};
    std::chrono::milliseconds fallbackSettle{500};
    double delayScale = 1.0; // applied to the delay a node reports
};

// The services the node holder works with.
struct NodeControllerDeps {
    ApiClient &api;
    HostState &hosts;
    SecureValueStore &secure;
    AnalyticsService &analytics;
    BrandAssets &brand;
    CountryState &country;
    CountryDetection &detection;
    FlagSource &flags;
    const ErrorReporter &errors;
};

// What the node holder asks of the account, the tunnel and the views. Every
// entry must be given; the holder refuses an environment with a gap.
struct NodeControllerEnvironment {
    std::function<std::optional<NodeAccount>()> account;
    std::function<QString()> language;
    // Tunnel commands and state.
    std::function<bool()> tunnelUp;
    std::function<QCoro::Task<>()> stopTunnel;
    std::function<QCoro::Task<bool>(bool restart)> startTunnel;
    std::function<QCoro::Task<>(NodePtr)> sendServerEndpoint;
    std::function<void(const QString &nodeText)> refreshUserStatus;
    // Whether views exist to show a region test's dialogs in.
    std::shared_ptr<RegionTestUi> ui;
    ProbeLimits probeLimits;
    // The trust of node probes; reading the system roots is slow, so it is
    // asked for when the first probe needs it.
    std::function<ProbeTrust()> probeSsl;
    RegionTestTiming timing;
    bool restoreAtStart = true;

    // Throws std::logic_error naming the first entry left unset.
    void requireComplete() const;
};

// The shared holder of the server nodes, regions and the current selection.
class NodeController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Nodes)
    QML_SINGLETON
    Q_PROPERTY(bool regionTestRunning READ regionTestRunning NOTIFY changed)
    Q_PROPERTY(bool silentRegionTestRunning READ silentRegionTestRunning NOTIFY changed)
    Q_PROPERTY(QStringList regions READ regions NOTIFY changed)
public:
    // The one the composition root bound to the asking engine.
    static NodeController *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<NodeController>(engine); }
    NodeController(NodeControllerDeps deps, NodeControllerEnvironment env, QObject *parent = nullptr);
    ~NodeController() override;

    QVariantMap rawNodes() const { return m_rawNodes; }
    const NodeTiers &enabledTiers() const { return m_enabled; }
    const NodeTiers &disabledTiers() const { return m_disabled; }
    QMap<QString, QMap<QString, QString>> regionNames() const { return m_regionNames; }
    QMap<QString, qint64> regionWeights() const { return m_regionWeights; }
    QStringList regions() const { return m_regions; }
    // The first of these regions in the node list's own order; when the list
    // names none of them, the first by code; empty for none.
    QString firstListedRegion(const QMap<QString, QList<NodePtr>> &regions) const;
    const std::optional<NodeChoice> &selection() const { return m_selection; }
    // The selected server; none without a selection.
    std::optional<ServerNode> selectedNode() const;
    bool hasNodes() const { return !m_enabled.isEmpty() || !m_disabled.isEmpty(); }
    const NodeControllerDeps &deps() const { return m_deps; }
    NodeControllerEnvironment &environment() { return m_env; }
    // The holder's unawaited work (region tests start theirs here).
    TaskScope &tasks() { return m_tasks; }
    QSet<QString> failedFlags() const { return m_failedFlags; }

    bool regionTestRunning() const { return m_regionTestRunning; }
    bool silentRegionTestRunning() const { return m_silentRegionTestRunning; }
    void setRegionTestRunning(bool on) { m_regionTestRunning = on; }
    void setSilentRegionTestRunning(bool on) { m_silentRegionTestRunning = on; }

    QCoro::Task<> fetchNodeList(bool reprobe = false, std::optional<std::chrono::milliseconds> maxAge = std::nullopt,
                                bool force = false);
    // Throws std::runtime_error with the server's reason, or ApiError.
    QCoro::Task<QVariantMap> requestNodeList(QString token, QString userType);
    QCoro::Task<> fetchRegionNames(std::optional<QVariantMap> savedNames = std::nullopt,
                                   std::optional<QString> language = std::nullopt, bool force = false);
    QCoro::Task<QVariantMap> requestRegionNames(QString language);
    QCoro::Task<> fetchRegionWeights();
    QCoro::Task<QVariantMap> requestRegionData();
    QCoro::Task<> restoreSelectedNode();
    QCoro::Task<> revalidateNodeSelection(bool reprobe, bool clearWhenEmpty = false);
    QCoro::Task<bool> selectNode(QString tier, QString region, NodePtr node);
    void setNodeSelection(std::optional<NodeChoice> selection);
    QCoro::Task<> clearNodeSelection();
    // The picture a view shows for a region: the installed flag of its base
    // code as a file URL, or (for a code the flag set lacks) the brand flag
    // as a resource URL.
    QString flagAsset(const QString &region) const;
    // A flag picture that would not load: its base code shows the brand
    // flag from now on.
    void markFlagFailed(const QString &region);

    // The probe and region test of this holder's nodes.
    ProbeEnvironment probeEnvironment();
    QCoro::Task<bool> probeNode(NodePtr node, ProbeResultHandler onResult, ProbeFailureHandler onFailure = {},
                                bool useStatusAddress = true);
    QCoro::Task<> testRegionNodes(QString tier, QString region, QList<NodePtr> nodes, bool silent = false);
    void retestRegion(QString tier, QString region, QList<NodePtr> nodes);

    // Files an answer's nodes into new tables and swaps them in (the rebuild
    // of a fetch); items it cannot file are passed over. Returns whether the
    // region set changed from a non-empty one.
    QCoro::Task<bool> rebuildTables(QVariantMap answer);

    void notify() { emit changed(); }

Q_SIGNALS:
    void changed();
    void selectionChanged();

private:
    void storeSecureValue(const QString &key, const QString &text);

    NodeControllerDeps m_deps;
    NodeControllerEnvironment m_env;
    // Stopped when the holder goes, probes still under way or not.
    std::shared_ptr<ProbeThreads> m_probeThreads;
    TaskScope m_tasks;
    QVariantMap m_rawNodes;
    NodeTiers m_enabled;
    NodeTiers m_disabled;
    QMap<QString, QMap<QString, QString>> m_regionNames;
    QMap<QString, qint64> m_regionWeights;
    QStringList m_regions;
    std::optional<NodeChoice> m_selection;
    QSet<QString> m_failedFlags;
    bool m_regionTestRunning = false;
    bool m_silentRegionTestRunning = false;
    std::shared_ptr<bool> m_alive;
};

} // namespace vesk
