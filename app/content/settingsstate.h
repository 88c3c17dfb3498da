#pragma once
#include "app/content/settingsscreendeps.h"
#include "app/foundation/taskscope.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// The state behind the settings page: the routing-mode card (only while the
// tunnel is driven without the core library, which forces global routing),
// the language, country and device-list cards. It keeps only whether the
// routing tip is silenced, read from "hideRouteModeTip" when the page opens;
// the rest is read from the shared holders at each redraw.
class SettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The setting route builds its state.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool routingCardShown READ routingCardShown CONSTANT)
    Q_PROPERTY(QString routingTitle READ routingTitle NOTIFY changed)
    Q_PROPERTY(bool globalMode READ globalMode NOTIFY changed)
    Q_PROPERTY(QString routingSubtitle READ routingSubtitle NOTIFY changed)
    Q_PROPERTY(QString languageTitle READ languageTitle NOTIFY changed)
    Q_PROPERTY(QString languageSubtitle READ languageSubtitle NOTIFY changed)
    Q_PROPERTY(QString countryTitle READ countryTitle NOTIFY changed)
    Q_PROPERTY(QString countrySubtitle READ countrySubtitle NOTIFY changed)
    Q_PROPERTY(QString deviceListTitle READ deviceListTitle NOTIFY changed)
    Q_PROPERTY(bool hideRoutingTip READ hideRoutingTip NOTIFY changed)
public:
    explicit SettingsState(SettingsScreenDeps deps, QObject *parent = nullptr);

    QString title() const;
    bool routingCardShown() const { return m_routingCardShown; }
    QString routingTitle() const;
    bool globalMode() const;
    QString routingSubtitle() const;
    QString languageTitle() const;
    QString languageSubtitle() const;
    QString countryTitle() const;
    QString countrySubtitle() const;
    QString deviceListTitle() const;
    bool hideRoutingTip() const { return m_hideRoutingTip; }

    // The switch of the routing card moved: the tunnel follows without being
    // waited for, and the tip explains the choice unless it was silenced.
    Q_INVOKABLE void switchRoutingMode(bool global);
    Q_INVOKABLE void openLanguages();
    Q_INVOKABLE void openCountry();
    Q_INVOKABLE void openDeviceList();

Q_SIGNALS:
    void changed();

private:
    void showRoutingTip();

    SettingsScreenDeps m_deps;
    bool m_routingCardShown;
    bool m_hideRoutingTip;
    TaskScope m_tasks;
};

} // namespace vesk
