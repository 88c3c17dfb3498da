#pragma once
#include "platform/fileoutcome.h"
#include "platform/localnotifier.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace vesk {

// One notification waiting for its moment.
struct PendingNotification {
    int id = 0;
    QString title;
    QString body;
    QString payload;
    QDateTime fireAt; // an instant; kept and compared in UTC
    // Whether it is still shown when its moment passed while no process of
    // the application was running (then at the next start); otherwise such a
    // notification is dropped.
    bool showIfMissed = false;

    bool operator==(const PendingNotification &) const = default;
};

// Shows notifications at their moments through a LocalNotifier. The desktop
// service cannot hold a notification for later, so the pending list is ours:
// one timer per notification, and the list saved to a file (replaced whole on
// every change) from which the next process takes up what is left.
//
// A timer does not count time the machine was suspended: the application
// calls resume() when it becomes active again, and the timers are set anew
// from the clock.
class NotificationScheduler : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // Takes up the list saved in stateFile at once: what is still to come is
    // armed; what came due meanwhile is shown now when it asks for that and
    // dropped otherwise. The notifier must outlive the scheduler. An empty
    // clock is the system clock.
    NotificationScheduler(LocalNotifier &notifier, QString stateFile, Clock clock = {}, QObject *parent = nullptr);
    ~NotificationScheduler() override;

    // How taking up the saved list went: a missing file is an empty list; a
    // damaged one is reported here and replaced at the next change.
    const FileOutcome &restoreOutcome() const { return m_restoreOutcome; }

    // Replaces any pending notification with the same identifier. A moment
    // already past shows it at once. The outcome is that of saving the list;
    // the notification is armed for this process either way.
    FileOutcome schedule(const PendingNotification &notification);
    // Drops the pending notification and takes a shown one off the screen.
    FileOutcome cancel(int id);
    FileOutcome cancelAll();
    // Sets every timer anew from the clock; what came due meanwhile is shown now.
    void resume();

    // Ordered by moment.
    QList<PendingNotification> pending() const;
    QString stateFile() const { return m_stateFile; }

signals:
    // A notification's moment came and it was handed to the notifier.
    void fired(int id, bool shown);

private:
    // Deletes from the event loop: a timer is dropped from within its own signal.
    struct TimerDeleter {
        void operator()(QTimer *timer) const;
    };
    struct Armed {
        PendingNotification notification;
        std::unique_ptr<QTimer, TimerDeleter> timer;
        bool partial = false; // the timer covers only part of the wait
    };
    void restore();
    void arm(const PendingNotification &notification);
    void startTimer(Armed &armed);
    void onTimeout(int id);
    void fire(int id);
    FileOutcome save() const;

    LocalNotifier &m_notifier;
    QString m_stateFile;
    Clock m_clock;
    std::map<int, Armed> m_armed;
    FileOutcome m_restoreOutcome;
};

} // namespace vesk
