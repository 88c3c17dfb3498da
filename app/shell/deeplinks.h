#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace vesk {

class AppRouter;

// Turns links from outside into navigations. Nothing vouches for a link's
// sender, so every link is untrusted: it may open a screen with its
// parameters, but it never gets identity values filled in and is opened
// outside the application only when it is http(s).
class DeepLinks : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLinkLength = 8192;

    static DeepLinks &instance();

    // Takes the link source once: the launching link becomes the default
    // target; every later link waits for the initialised signal and is
    // routed once, in arrival order.
    void startDeepLinkListener(AppRouter *router);
    QString defaultTarget() const { return m_defaultTarget; }

    QCoro::Task<> routeDeepLink(QString link, bool initialized = false);

    // The start screen's first navigation: the default target with the
    // initialised mark; then the initialised signal completes.
    QCoro::Task<> finishStartupNavigation();

    // Tests only.
    void resetForTest();
    void setRouter(AppRouter *router) { m_router = router; }

private:
    using QObject::QObject;
    void enqueue(const QString &link);
    QCoro::Task<> drain();

    QPointer<AppRouter> m_router;
    QString m_defaultTarget = QStringLiteral("/");
    QStringList m_queue;
    bool m_listening = false;
    bool m_draining = false;
};

} // namespace vesk
