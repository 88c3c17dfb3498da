#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace vesk {

// Notifications shown on the desktop at once. Identifiers are the
// application's own; showing an identifier again replaces what it showed.
class LocalNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LocalNotifier() override = default;

    // Whether it was shown; never throws. (Texts by value: an implementation
    // reads them after it first waits.)
    virtual QCoro::Task<bool> show(int id, QString title, QString body, QString payload) = 0;
    // Takes the notification off the screen, also one whose show is still
    // under way; an unknown identifier is no failure.
    virtual void cancel(int id) = 0;
    virtual void cancelAll() = 0;
    // Whether the desktop offers notifications at all; never throws.
    virtual QCoro::Task<bool> allowed() = 0;

signals:
    // The user tapped (activated) one of our notifications.
    void tapped(int id, const QString &payload);
};

} // namespace vesk
