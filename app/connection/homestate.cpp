/*
 * Holds what the home page shows of the connect request and the tunnel, and answers its header
 * buttons and dialogs. The request flags and the tunnel's state are reduced to one phase, from
 * which the status text, dash count and spinning follow. Nearly all properties share the signal
 * changed, so a single emit makes the view read them again. The constructor checks the
 * environment, builds the task scope and the guest flow, then attaches the listeners; the
 * destructor detaches them before the members go.
 */
#include "app/connection/homestate.h"

#include "app/account/accountprompts.h"
#include "app/backend/hostdiscovery.h"
#include "app/connection/menuicon.h"
#include "app/connection/regionname.h"
#include "app/content/menus.h"
#include "app/foundation/appactivity.h"
#include "app/foundation/configvalues.h"
#include "app/store/storepurchases.h"
#include "app/foundation/localisationcontroller.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/dialogservice.h"
#include "app/ui/navigator.h"
#include "app/ui/urlopener.h"

#include "app/foundation/awaitnamed.h"
#include "app/ui/materialicons.h"

namespace vesk {

namespace {
constexpr QRgb kYellow = 0xFFFFEB3B;
} // namespace

HomeState::HomeState(HomeEnvironment env, QObject *parent) : QObject(parent), m_env(std::move(env)) {
    // Comes first because the lines below dereference entries such as errors and guest without
    // testing them.
    m_env.requireComplete();
    m_tasks = std::make_unique<TaskScope>(*m_env.errors);
    m_tunnel = m_env.tunnel;
    m_guest = std::make_unique<GuestMode>(*m_env.guest, *this);
    // guestBusy is read through this object's property, so the guest flow's signal has to be
    // passed on as changed.
    connect(m_guest.get(), &GuestMode::busyChanged, this, &HomeState::changed);
    initHomeState();
}

HomeState::~HomeState() {
    *m_alive = false;
    disposeHomeState();
}

QString HomeState::translate(const QString &key) const { return m_env.l10n->translate(key); }

QString HomeState::translateFirst(const QStringList &keys) const { return m_env.l10n->translateFirst(keys); }

void HomeState::setMounted(bool mounted) {
    if (m_mounted == mounted) return;
    m_mounted = mounted;
    emit changed();
}

// The qualifier is needed: the member of the same name hides the free function.
double HomeState::ringOpacity() const { return vesk::ringOpacity(m_phase, m_lastTunneled); }

// Sets the phase without emitting, so callers follow it with rebuild() when the view has to see
// it. A missing tunnel counts as not tunneled, with state 0.
void HomeState::updateConnectionStatusText() {
    const bool tunneled = m_tunnel && m_tunnel->tunneled();
    const qint64 state = m_tunnel ? m_tunnel->connectionState() : 0;
    m_phase = tunnelPhase(m_requestBusy, m_cancelRequested, tunneled, state);
}

void HomeState::markRequestStarted() {
    // Cleared here, since markRequestEnded leaves it set after a cancelled request.
    m_cancelRequested = false;
    m_requestBusy = true;
    // The direction is taken from the tunnel at the moment of the press: up means Disconnecting,
    // down means Connecting.
    m_phase = m_tunnel && m_tunnel->tunneled() ? TunnelPhase::Disconnecting : TunnelPhase::Connecting;
    rebuild();
}

void HomeState::markCancelRequested() {
    m_cancelRequested = true;
    updateConnectionStatusText();
    rebuild();
    // Started after rebuild(), so the view shows the cancellation before the stop begins. The
    // request stays busy until markRequestEnded.
    if (m_tunnel) m_tasks->start(m_tunnel->stopTunnel());
}

void HomeState::markRequestEnded() {
    m_requestBusy = false;
    updateConnectionStatusText();
    rebuild();
}

AppDialog HomeState::buildConnectionFailedDialog() const {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = translate(QStringLiteral("connection_failed_title"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.message = translate(QStringLiteral("connection_failed_msg"));
    return d;
}

AppDialog HomeState::buildNoLocationDialog() const {
    AppDialog d;
    d.icon = DialogIcon::glyph(MaterialIcon::Info, 60, QColor::fromRgba(kYellow));
    d.title = translate(QStringLiteral("no_location_title"));
    d.titleColor = QColor::fromRgba(kYellow);
    d.message = translate(QStringLiteral("no_location_msg"));
    d.dismissText = translate(QStringLiteral("no_location_msg_button"));
    return d;
}

AppDialog HomeState::buildPlanExpiredDialog(bool signedIn) const {
    // Builds the keys for one text. For "title", a guest gets guest_plan_expired_title with
    // plan_expired_title as the second candidate; a signed-in user gets plan_expired_title alone.
    auto pick = [this, signedIn](const QString &word) {
        const QString account = QStringLiteral("plan_expired_") + word;
        if (signedIn) return translateFirst({account});
        return translateFirst({QStringLiteral("guest_") + account, account});
    };
    AppDialog d;
    d.icon = DialogIcon::glyph(MaterialIcon::Info, 60, QColor::fromRgba(kYellow));
    d.title = pick(QStringLiteral("title"));
    d.titleColor = QColor::fromRgba(kYellow);
    d.message = pick(QStringLiteral("msg"));
    d.dismissText = pick(QStringLiteral("button"));
    return d;
}

void HomeState::showConnectionFailedDialog() {
    if (!m_mounted) return;
    // The lambda captures nothing and takes its data as parameters, because parameters are copied
    // into the coroutine's frame while captures would die with the temporary lambda at the end of
    // this statement.
    m_tasks->start([](DialogService *dialogs, AppDialog dialog) -> QCoro::Task<> {
        VESK_AWAIT(dialogs->show(dialog));
    }(m_env.dialogs, buildConnectionFailedDialog()));
}

void HomeState::showNoLocationRoute(const QVariant &result) {
    // Only a real boolean true goes on. The type is tested first because toBool() would also
    // convert strings and numbers.
    if (result.typeId() != QMetaType::Bool || !result.toBool()) return;
    const HomeAccountView account = m_env.account ? m_env.account() : HomeAccountView{};
    QVariantMap query;
    // Without a user type the key is still sent, with an invalid QVariant as its value.
    query.insert(QStringLiteral("type"), account.userType ? QVariant(*account.userType) : QVariant());
    OpenRouteOptions options;
    options.query = query;
    m_env.navigator->startOpenRoute(QStringLiteral("nodes"), options);
}

void HomeState::openMenu() {
    m_env.navigator->startOpenRoute(QStringLiteral("menu"));
}

void HomeState::openShare() {
    m_env.navigator->startOpenRoute(QStringLiteral("share"));
}

void HomeState::loginPressed() {
    const HomeAccountView account = m_env.account ? m_env.account() : HomeAccountView{};
    // A user whose plan has run out is treated like one without an account: 0 seconds left leads
    // to the offer, 1 second to the status prompt.
    if (!account.hasUser || account.planSecondsLeft < 1) {
        m_tasks->start(m_guest->offerGuestMode(false));
    } else {
        m_tasks->start(m_env.guest->prompts.showGuestStatusPrompt());
    }
}

void HomeState::openNoticeLink() {
    OpenUrlOptions options;
    options.type = QStringLiteral("launch_url_home_notice_bar");
    options.origin = UrlOrigin::Config;
    m_env.urls->startOpenUrl(m_env.config->value(QStringLiteral("home_notice_bar_link")).value_or(QString()), options);
}

void HomeState::openAppBarRoute(const QString &route) {
    m_env.navigator->startOpenRoute(route);
}

QString HomeState::connectionImage() const {
    // Global mode gives connection_global.png, the other mode connection.png.
    return assetSource(QStringLiteral("assets/images/icons/connection") + (m_lastGlobalMode ? QStringLiteral("_global") : QString()) +
                       QStringLiteral(".png"));
}

QString HomeState::noticeBar() const { return m_env.config->value(QStringLiteral("home_notice_bar")).value_or(QString()); }

QVariantList HomeState::appBarButtons() const {
    QVariantList out;
    for (const MenuItem &item : m_env.menus->appBarMenus()) {
        // An entry without an icon gives an empty map, hence code point 0 and not mirrored.
        const QVariantMap icon = item.value(QStringLiteral("icon")).toMap();
        out << QVariantMap{{QStringLiteral("route"), item.value(QStringLiteral("route"))},
                           {QStringLiteral("title"), translate(item.value(QStringLiteral("title")).toString())},
                           {QStringLiteral("codePoint"), icon.value(QStringLiteral("codePoint"), 0)},
                           {QStringLiteral("mirrored"), icon.value(QStringLiteral("mirrored"), false)}};
    }
    return out;
}

void HomeState::firstFrame() {
    if (m_popupsShown) return;
    // Set before the calls, so that a nested or queued second call returns at once.
    m_popupsShown = true;
    m_env.firstFrameDrawn();
    m_env.showHomePopups();
}

void HomeState::viewBuilt(QQuickWindow *window) {
    if (m_popupsShown) return;
    if (!window || !window->isVisible()) {
        // Queued rather than called, so the view finishes its own set-up before the pop-ups start.
        QMetaObject::invokeMethod(this, &HomeState::firstFrame, Qt::QueuedConnection);
        return;
    }
    // At the swap itself where the window renders on this thread (queued
    // from a render thread): the frame is announced as it happens, while the
    // pop-ups' work waits for the next turn, out of the render loop's way.
    // Whichever of the two comes first offers the pop-ups; the other then
    // finds them shown.
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        // firstFrame announces the frame again in the next turn, so firstFrameDrawn has to bear
        // being called twice.
        m_env.firstFrameDrawn();
        QMetaObject::invokeMethod(this, &HomeState::firstFrame, Qt::QueuedConnection);
    }, Qt::SingleShotConnection);
    // A window hidden before it draws may never swap a frame, so hiding it also offers the
    // pop-ups. This connection stays, but later hides stop at m_popupsShown.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) firstFrame();
    });
}

void HomeState::initHomeState() {
    if (m_tunnel) {
        m_tunnelConnection = connect(m_tunnel, &TunnelService::stateChanged, this, &HomeState::onTunnelStateChanged);
        // Taken over at once, so a page opened while the tunnel is up starts with the right ring
        // and picture instead of waiting for a change.
        m_lastTunneled = m_tunnel->tunneled();
        m_lastConnectionState = m_tunnel->connectionState();
        m_lastGlobalMode = m_tunnel->currentGlobalMode();
    }
    updateConnectionStatusText();
    // Each change of the application state is passed on, not just the return to the foreground, so
    // onHomeResumed receives the state to decide by.
    m_lifecycleConnection = connect(m_env.activity, &AppActivity::stateChanged, this,
                                    [this](Qt::ApplicationState state) { m_tasks->start(onHomeResumed(state)); });
    // With the tunnel already up, no connect is coming that could start the timer.
    if (m_tunnel && m_tunnel->isTunnelConnected()) startStatusRefreshTimer();
    m_env.discovery->startHostRetryTimer(m_hostRetryTimer);
    // These three are CONSTANT properties, which QML does not read again, so they have to exist
    // before the constructor returns.
    m_footerBanner = new AdBannerHost(*m_env.footerAds, QStringLiteral("home_footer"), this);
    m_checkIn = new CheckInState(*m_env.checkIn, this);
    m_timeLeft = new TimeLeftIndicatorState(*m_env.timeLeft, *this);
    if (m_env.watchHolders) m_env.watchHolders(this, [this] {
        checkNodeTierAccess();
        followPurchaseStream();
        rebuild();
    });
    // Run once by hand for the account as it is now; the watcher above covers later changes.
    checkNodeTierAccess();
    followPurchaseStream();
}

// Keeps one subscription for the page's life: the first sign-in creates it, a sign-out pauses it,
// the next sign-in resumes it. It runs on each holder notification, so resume() and pause() can be
// repeated without a change of account.
void HomeState::followPurchaseStream() {
    if (!m_env.purchases->appStoreMode()) return;
    if (m_env.account().signedIn) {
        if (!m_purchaseSubscription) m_purchaseSubscription = m_env.purchases->subscribeToPurchaseUpdates();
        else m_purchaseSubscription->resume();
    } else if (m_purchaseSubscription) {
        m_purchaseSubscription->pause();
    }
}

void HomeState::disposeHomeState() {
    // Disconnected by hand because QObject would do it only in its base destructor, after m_tasks,
    // which the lifecycle lambda uses, has been destroyed.
    if (m_tunnelConnection) disconnect(m_tunnelConnection);
    if (m_lifecycleConnection) disconnect(m_lifecycleConnection);
    if (m_refreshTimer) {
        m_refreshTimer->stop();
        delete m_refreshTimer;
    }
    m_hostRetryTimer.stop();
}

int HomeState::icon(const QString &name, int fallback) const { return menuIconCodePoint(name, fallback); }

} // namespace vesk
