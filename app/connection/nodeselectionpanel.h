#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "app/connection/connectionscreendeps.h"
#include "app/foundation/taskscope.h"
#include "app/ui/materialicons.h"

namespace vesk {

// The state behind the home screen's node selection panel: what it shows of
// the selection, its drop of a stale sign-up selection and its one automatic
// first pick for a new user.
class NodeSelectionPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen builds its panel.")
    Q_PROPERTY(bool hasRegion READ hasRegion NOTIFY changed)
    Q_PROPERTY(QString flag READ flag NOTIFY changed)
    Q_PROPERTY(QString regionName READ regionName NOTIFY changed)
    Q_PROPERTY(QString tierLabel READ tierLabel NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(bool promptIsSelect READ promptIsSelect NOTIFY changed)
    Q_PROPERTY(QVariantMap adminLine READ adminLine NOTIFY changed)
    // The administrators' line about the selected node, part by part.
    Q_PROPERTY(bool hasAdminLine READ hasAdminLine NOTIFY changed)
    Q_PROPERTY(QString adminNodeName READ adminNodeName NOTIFY changed)
    Q_PROPERTY(bool adminNodeDisabled READ adminNodeDisabled NOTIFY changed)
    Q_PROPERTY(QString adminNodeProvider READ adminNodeProvider NOTIFY changed)
public:
    explicit NodeSelectionPanelState(ConnectionScreenDeps deps, QObject *parent = nullptr);

    bool hasRegion() const;
    QString flag() const;
    QString regionName() const;
    QString tierLabel() const;
    // A region test or the automatic pick is running.
    bool busy() const;
    QString prompt() const;
    bool promptIsSelect() const { return busy(); }
    // {"name", "disabled", "provider"} for administrators with a node; empty otherwise.
    QVariantMap adminLine() const;
    bool hasAdminLine() const { return !adminLine().isEmpty(); }
    QString adminNodeName() const { return adminLine().value(QStringLiteral("name")).toString(); }
    bool adminNodeDisabled() const { return adminLine().value(QStringLiteral("disabled")).toBool(); }
    QString adminNodeProvider() const { return adminLine().value(QStringLiteral("provider")).toString(); }
    std::optional<bool> autoPickStarted() const { return m_autoPickStarted; }

    Q_INVOKABLE void openNodeList();
    // The selected region's flag would not load: the brand flag stands in.
    Q_INVOKABLE void flagFailed();

    Q_INVOKABLE int icon(const QString &name, int fallback = MaterialIcon::Menu) const;

Q_SIGNALS:
    void changed();

private:
    void build();

    ConnectionScreenDeps m_deps;
    NodeController *m_nodes;
    TaskScope m_tasks;
    std::optional<bool> m_autoPickStarted;
    QVariantList m_orders;
    bool m_building = false;
};

} // namespace vesk
