#pragma once
#include "app/connection/guestmode.h"
#include "app/connection/homeenvironment.h"
#include "app/content/adbannerhost.h"
#include "app/connection/nodeselectionpanel.h"
#include "app/connection/tunnelphase.h"
#include "app/foundation/taskscope.h"
#include "app/store/checkinstate.h"
#include "app/ui/materialicons.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vesk {

class PurchaseSubscription;
class TunnelService;

// The state of the home screen: the connect request as the user sees it,
// the tunnel state last seen by the listener, and the connection control
// that drives both (what a press does, the 60-second tick while connected,
// the return to the foreground, the tier check).
class HomeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home route builds its state.")
    Q_PROPERTY(vesk::TunnelPhase::Value phase READ phase NOTIFY changed)
    // The localisation key of the status line.
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY changed)
    Q_PROPERTY(bool requestBusy READ requestBusy NOTIFY changed)
    Q_PROPERTY(bool cancelRequested READ cancelRequested NOTIFY changed)
    // A guest account request runs.
    Q_PROPERTY(bool guestBusy READ guestBusy NOTIFY changed)
    Q_PROPERTY(bool lastTunneled READ lastTunneled NOTIFY changed)
    Q_PROPERTY(bool lastGlobalMode READ lastGlobalMode NOTIFY changed)
    Q_PROPERTY(double ringOpacity READ ringOpacity NOTIFY changed)
    Q_PROPERTY(int dashCount READ dashCount NOTIFY changed)
    Q_PROPERTY(bool spinning READ spinning NOTIFY changed)
    Q_PROPERTY(bool disconnecting READ disconnecting NOTIFY changed)
    Q_PROPERTY(bool refreshTimerActive READ refreshTimerActive NOTIFY changed)
    Q_PROPERTY(bool mounted READ mounted WRITE setMounted NOTIFY changed)
    Q_PROPERTY(QString connectionImage READ connectionImage NOTIFY changed)
    Q_PROPERTY(QString noticeBar READ noticeBar NOTIFY changed)
    Q_PROPERTY(QVariantList appBarButtons READ appBarButtons NOTIFY changed)
    Q_PROPERTY(vesk::NodeSelectionPanelState *selectionPanel READ selectionPanel CONSTANT)
    // The "home_footer" banner, in the content or anchored at the bottom edge.
    Q_PROPERTY(vesk::AdBannerHost *footerBanner READ footerBanner CONSTANT)
    // The daily check-in button in the header row.
    Q_PROPERTY(vesk::CheckInState *checkIn READ checkIn CONSTANT)
    // The plan's time or data left, first in the header row.
    Q_PROPERTY(vesk::TimeLeftIndicatorState *timeLeft READ timeLeft CONSTANT)
public:
    explicit HomeState(HomeEnvironment env, QObject *parent = nullptr);
    ~HomeState() override;

    HomeEnvironment &environment() { return m_env; }
    // The node selection panel's state, which the home screen shows.
    NodeSelectionPanelState *selectionPanel() const { return m_selectionPanel; }
    void setSelectionPanel(NodeSelectionPanelState *panel) { m_selectionPanel = panel; }
    AdBannerHost *footerBanner() const { return m_footerBanner; }
    CheckInState *checkIn() const { return m_checkIn; }
    TimeLeftIndicatorState *timeLeft() const { return m_timeLeft; }

    TunnelPhase::Value phase() const { return m_phase; }
    QString statusKey() const { return phaseKey(m_phase); }
    bool requestBusy() const { return m_requestBusy; }
    bool cancelRequested() const { return m_cancelRequested; }
    bool guestBusy() const { return m_guest->guestBusy(); }
    // The guest offer of this page.
    GuestMode &guestMode() { return *m_guest; }
    bool lastTunneled() const { return m_lastTunneled; }
    qint64 lastConnectionState() const { return m_lastConnectionState; }
    bool lastGlobalMode() const { return m_lastGlobalMode; }
    double ringOpacity() const;
    int dashCount() const { return m_phase == TunnelPhase::Connected ? 30 : 12; }
    bool spinning() const { return m_phase == TunnelPhase::Connecting || disconnecting(); }
    bool disconnecting() const { return m_phase == TunnelPhase::Disconnecting; }
    bool refreshTimerActive() const { return m_refreshTimer && m_refreshTimer->isActive(); }
    // Whether the screen still has its place in the window.
    bool mounted() const { return m_mounted; }
    void setMounted(bool mounted);

    // --- offered to connection control
    void updateConnectionStatusText();
    void markRequestStarted();
    void markCancelRequested();
    void markRequestEnded();
    bool isStatusOneOf(const QStringList &keys) const { return keys.contains(statusKey()); }
    void showConnectionFailedDialog();
    AppDialog buildNoLocationDialog() const;
    AppDialog buildPlanExpiredDialog(bool signedIn) const;
    AppDialog buildConnectionFailedDialog() const;
    void showNoLocationRoute(const QVariant &result);

    // --- connection control
    Q_INVOKABLE void onConnectButtonTap();
    QCoro::Task<> toggleConnection();
    void onTunnelStateChanged();
    void startStatusRefreshTimer();
    QCoro::Task<> onHomeResumed(Qt::ApplicationState state);
    void checkNodeTierAccess();
    // The view calls it once its first frame is drawn.
    Q_INVOKABLE void firstFrame();
    // The view calls this once it is built, with the window that shows it:
    // firstFrame follows the first frame that window draws, so the pop-ups
    // and the requests they start do not hold that frame back. A window
    // that draws none (hidden, or none at all) calls it in the next turn.
    Q_INVOKABLE void viewBuilt(QQuickWindow *window);
    // Whether firstFrame ran: the home pop-ups have been offered.
    bool popupsShown() const { return m_popupsShown; }

    // --- header actions
    Q_INVOKABLE void openMenu();
    Q_INVOKABLE void openShare();
    Q_INVOKABLE void loginPressed();
    Q_INVOKABLE void openNoticeLink();
    Q_INVOKABLE void openAppBarRoute(const QString &route);

    // The centre picture for the routing mode; empty when the asset is missing.
    QString connectionImage() const;
    QString noticeBar() const;
    // {"route", "codePoint", "mirrored"} per configured app-bar entry.
    QVariantList appBarButtons() const;

    Q_INVOKABLE int icon(const QString &name, int fallback = MaterialIcon::Menu) const;

Q_SIGNALS:
    void changed();
    // A connect or disconnect request has ended.
    void requestEnded();

private:
    void initHomeState();
    void disposeHomeState();
    // In a build sold through the store: the purchase stream is listened to
    // while the user is signed in, and paused otherwise.
    void followPurchaseStream();
    void rebuild() { emit changed(); }

    QString translate(const QString &key) const;
    QString translateFirst(const QStringList &keys) const;

    HomeEnvironment m_env;
    TunnelService *m_tunnel = nullptr;
    NodeSelectionPanelState *m_selectionPanel = nullptr;
    AdBannerHost *m_footerBanner = nullptr;
    CheckInState *m_checkIn = nullptr;
    TimeLeftIndicatorState *m_timeLeft = nullptr;
    bool m_requestBusy = false;
    bool m_cancelRequested = false;
    bool m_noticeOpen = false;
    bool m_lastTunneled = false;
    qint64 m_lastConnectionState = 0;
    bool m_lastGlobalMode = true;
    TunnelPhase::Value m_phase = TunnelPhase::Disconnected;
    bool m_mounted = true;
    bool m_popupsShown = false;
    bool m_tierClearScheduled = false;
    QPointer<QTimer> m_refreshTimer;
    QTimer m_hostRetryTimer;
    QMetaObject::Connection m_tunnelConnection;
    QMetaObject::Connection m_lifecycleConnection;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<TaskScope> m_tasks;
    // Last, so that it goes first: its work sees the page go before the page's parts do.
    std::unique_ptr<GuestMode> m_guest;
    std::unique_ptr<PurchaseSubscription> m_purchaseSubscription;
};

} // namespace vesk
