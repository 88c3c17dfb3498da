#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace vesk {

class AccountController;
class DialogService;
class HomeState;
class HostState;
class LocalisationController;
class Navigator;
class SecureValueStore;
class TunnelService;

// What the home screen's time-left indicator works with.
struct TimeLeftDeps {
    AccountController &account;
    TunnelService &tunnel;
    const HostState &hosts;
    SecureValueStore &secure;
    DialogService &dialogs;
    Navigator &navigator;
    const LocalisationController &l10n;
    const ErrorReporter &errors;
    // One second of the countdown (shorter when a test runs time faster).
    std::chrono::milliseconds second{1000};
};

// The first cell of the home header row: the plan's time left (a one-second
// countdown in its last day) or its data left. When either runs out while a
// host is settled the tunnel is turned off; when the time of an order runs
// out the plan-expired dialog shows, once per order across restarts.
class TimeLeftIndicatorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen builds its time-left indicator.")
    Q_PROPERTY(bool showData READ showData NOTIFY changed)
    // "H:MM:SS" in the last day, else the days.
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(bool timeOut READ timeOut NOTIFY changed)
    Q_PROPERTY(QString dataText READ dataText NOTIFY changed)
    Q_PROPERTY(bool dataOut READ dataOut NOTIFY changed)
    Q_PROPERTY(bool ticking READ ticking NOTIFY changed)
public:
    // The plan-expired dialog is the home screen's own.
    TimeLeftIndicatorState(TimeLeftDeps deps, HomeState &home);

    bool showData() const { return m_showData; }
    QString timeText() const { return m_timeText; }
    bool timeOut() const { return m_timeOut; }
    QString dataText() const { return m_dataText; }
    bool dataOut() const { return m_dataOut; }
    bool ticking() const { return m_timer.isActive(); }
    bool dialogPending() const { return m_dialogPending; }

    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void changed();

private:
    void update();
    void tick();
    void stopTunnelIfSettled();
    void showPlanEndedOnce();
    QCoro::Task<> announcePlanEnded(QString oid, bool signedIn);

    TimeLeftDeps m_deps;
    HomeState &m_home;
    std::chrono::milliseconds m_timeLeft{0};
    QString m_dataText;
    QTimer m_timer;
    QString m_timeText = QStringLiteral("0:00:00");
    bool m_timeOut = false;
    bool m_dataOut = false;
    bool m_showData = false;
    bool m_dialogPending = false;
    TaskScope m_tasks;
};

} // namespace vesk
