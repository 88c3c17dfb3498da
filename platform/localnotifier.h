#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
    // Whether the desktop offers notifications: none when there is no desktop
    // to ask at all, false when nothing there serves them; never throws.
    virtual QCoro::Task<std::optional<bool>> allowed() = 0;

signals:
    // The user tapped (activated) one of our notifications.
    void tapped(int id, const QString &payload);
};

// Makes the notifier when the application first needs one, so that building
// the application alone reaches no desktop service.
using LocalNotifierFactory = std::function<std::shared_ptr<LocalNotifier>()>;

} // namespace vesk
