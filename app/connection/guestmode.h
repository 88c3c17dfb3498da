#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace vesk {

class AccountController;
class AccountPrompts;
class AdOverlay;
class AnalyticsService;
class DialogService;
class HomeState;
class LocalisationController;
class NodeController;
class Preferences;
class RemoteConfig;

// What the guest flow works with, handed over by the composition root.
struct GuestModeDeps {
    AccountController &account;
    AccountPrompts &prompts;
    RemoteConfig &config;
    Preferences &prefs;
    DialogService &dialogs;
    NodeController &nodes;
    AdOverlay &ads;
    AnalyticsService &analytics;
    const LocalisationController &l10n;
    const ErrorReporter &errors;
};

// The guest flow of one home page: the offer of a free trial to a user
// without an account, the guest account request, and what follows it (a
// free node and the connection, or the success dialog; the failure dialog).
// The home page owns it; work still running when the page goes ends without
// touching the page, and its loading dialog closes on every path.
class GuestMode : public QObject {
    Q_OBJECT
public:
    GuestMode(GuestModeDeps deps, HomeState &home);

    // A guest request is running; presses start nothing meanwhile.
    bool guestBusy() const { return m_guestBusy; }

    // The offer (after a configuration refresh), or the account prompts when
    // guest mode is off or used up. fromConnect: the connect button asked,
    // and a guest account connects at once.
    QCoro::Task<> offerGuestMode(bool fromConnect = false);
    // The trial was chosen: asks for a guest account unless one is on its way.
    QCoro::Task<> startGuestMode(bool fromConnect);

Q_SIGNALS:
    void busyChanged();

private:
    using Release = std::function<void()>;
    static QCoro::Task<> onGuestModeError(GuestModeDeps deps, QString reason, Release release);
    static QCoro::Task<> onGuestModeSuccess(QPointer<GuestMode> self, GuestModeDeps deps, bool fromConnect, Release release);
    bool homeShown() const;
    void setGuestBusy(bool busy);

    GuestModeDeps m_deps;
    HomeState &m_home;
    TaskScope m_tasks;
    bool m_guestBusy = false;
    // The offer (or a prompt in its place) is on its way or open.
    bool m_offering = false;
};

} // namespace vesk
