#pragma once
#include "app/foundation/apitext.h"
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesk {

class AccessListController;
class AccountController;
class AccountPrompts;
class AdOverlayService;
class AnalyticsService;
class AppActivity;
class CheckInClock;
class DialogService;
class LocalisationController;
class Navigator;
class RemoteConfig;

// What the check-in button works with, handed over by the composition root.
struct CheckInDeps {
    AccountController &account;
    AccessListController &orders;
    AccountPrompts &prompts;
    RemoteConfig &config;
    const LocalisationController &l10n;
    AnalyticsService &analytics;
    DialogService &dialogs;
    Navigator &navigator;
    AdOverlayService &ads;
    CheckInClock &clock;
    // A return to the application measures the wait again.
    const AppActivity &activity;
    const ErrorReporter &errors;
};

// The state of the home screen's daily check-in button: when the user last
// checked in as far as the client knows (the newest "free" order, or a
// check-in of this run), whether a check-in is possible, and the check-in a
// press starts.
class CheckInState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen builds its check-in button.")
    // Set while the next check-in is not possible yet: the pale look.
    Q_PROPERTY(bool checkedIn READ checkedIn NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    static constexpr std::chrono::hours kWait{24};

    explicit CheckInState(CheckInDeps deps, QObject *parent = nullptr);

    bool checkedIn() const { return m_checkedIn; }
    bool busy() const { return m_busy; }
    std::optional<Instant> lastCheckIn() const { return m_last; }
    // The re-enable timer is running.
    bool reenablePending() const { return m_reenable.isActive(); }

    // The advertisement overlay, then the check-in.
    Q_INVOKABLE void press();
    QCoro::Task<> submitCheckIn();

    // From the orders while signed in; forgotten when signed out.
    void syncLastCheckIn();
    void updateCheckInAvailability();

Q_SIGNALS:
    void changed();

private:
    // A timer does not count time the machine slept: the wait is measured
    // again on return (and when the clock is moved).
    void remeasureWait();
    void setCheckedIn(bool on);
    void setBusy(bool busy);

    CheckInDeps m_deps;
    std::optional<Instant> m_last;
    Instant m_until{};
    bool m_checkedIn = false;
    bool m_busy = false;
    QTimer m_reenable;
    TaskScope m_tasks;
};

} // namespace vesk
