#pragma once
#include "app/content/adbannerhost.h"
#include "app/content/contentscreendeps.h"
#include "app/foundation/taskscope.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace vesk {

// The recommended sites, as a page of their own (the "topSites" route) or
// as the dialog the home screen opens after a connection comes up: the
// sites' tiles, the switch that stops the dialog from appearing, the link to
// more sites and the "top_sites_header" banner. The dialog also offers a
// stay-open switch and otherwise closes itself after a 30-second countdown.
class TopSitesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The route and the sites dialog build the state.")
    Q_PROPERTY(bool popup READ popup CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The do-not-show switch is on exactly when showing on connect is off.
    Q_PROPERTY(bool showOnConnect READ showOnConnect NOTIFY changed)
    Q_PROPERTY(QString switchLabelKey READ switchLabelKey CONSTANT)
    Q_PROPERTY(bool stayOpen READ stayOpen NOTIFY changed)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(bool countdownRunning READ countdownRunning NOTIFY changed)
    Q_PROPERTY(bool moreLinkShown READ moreLinkShown NOTIFY changed)
    // Each site: "title", "logoSource" (empty without a logo), "hasLink".
    Q_PROPERTY(QVariantList sites READ sites NOTIFY changed)
    Q_PROPERTY(vesk::AdBannerHost *banner READ banner CONSTANT)
public:
    static constexpr int kCountdownSeconds = 30;

    // A popup reads "sitesStayOpen" and starts its countdown unless it stays
    // open; tick is the countdown's period (one second but in tests).
    TopSitesState(ContentScreenDeps deps, bool popup, std::chrono::milliseconds tick = std::chrono::seconds(1),
                  QObject *parent = nullptr);

    bool popup() const { return m_popup; }
    bool loading() const { return m_refreshes > 0; }
    bool showOnConnect() const { return m_showOnConnect; }
    QString switchLabelKey() const;
    bool stayOpen() const { return m_stayOpen; }
    int secondsLeft() const { return m_secondsLeft; }
    bool countdownRunning() const { return m_countdown.isActive(); }
    bool moreLinkShown() const;
    QVariantList sites() const;
    AdBannerHost *banner() const { return m_banner; }

    // The do-not-show switch moved to `on` (none: show on connect).
    Q_INVOKABLE void setDoNotShow(const QVariant &on);
    // The label beside it flips it.
    Q_INVOKABLE void toggleDoNotShow() { setDoNotShow(m_showOnConnect); }
    Q_INVOKABLE void setStayOpen(bool on);
    Q_INVOKABLE void toggleStayOpen() { setStayOpen(!m_stayOpen); }
    // The "refresh" button of an empty list: fetched again even when fresh.
    Q_INVOKABLE void refresh() { startRefresh(true); }
    Q_INVOKABLE void openSite(int index);
    Q_INVOKABLE void openMore();
    // One second of the countdown: down to 0, then the dialog closes.
    void tick();

Q_SIGNALS:
    void changed();
    // The countdown ended: whoever opened the dialog closes it.
    void closeRequested();

private:
    void startRefresh(bool force);
    void startCountdown();

    ContentScreenDeps m_deps;
    bool m_popup;
    bool m_showOnConnect = true;
    bool m_stayOpen = false;
    int m_secondsLeft = kCountdownSeconds;
    bool m_moreLinkOk = false;
    int m_refreshes = 0; // refresh tasks still running
    QTimer m_countdown;
    AdBannerHost *m_banner = nullptr;
    TaskScope m_tasks;
};

} // namespace vesk
