#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

namespace vesk {

class AppContext;
class AppRouter;
class InitialisedSignal;
class LinkSource;
class Menus;
class Navigator;

// Turns links from outside into navigations. Nothing vouches for a link's
// sender, so every link is untrusted: it may open a screen with its
// parameters, but it never gets identity values filled in and is opened
// outside the application only when it is http(s).
class DeepLinks : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLinkLength = 8192;

    DeepLinks(LinkSource &links, AppRouter &router, Navigator &navigator, InitialisedSignal &initialised, const Menus &menus,
              AppContext &context, const ErrorReporter &errors, QObject *parent = nullptr);

    // Takes the link source once: the launching link becomes the default
    // target; every later link waits for the initialised signal and is
    // routed once, in arrival order.
    void startDeepLinkListener();
    QString defaultTarget() const { return m_defaultTarget; }

    QCoro::Task<> routeDeepLink(QString link, bool initialized = false);

    // The start screen's first navigation: the default target with the
    // initialised mark; then the initialised signal completes.
    QCoro::Task<> finishStartupNavigation();

private:
    void enqueue(const QString &link);
    QCoro::Task<> drain();

    LinkSource &m_links;
    AppRouter &m_router;
    Navigator &m_navigator;
    InitialisedSignal &m_initialised;
    const Menus &m_menus;
    AppContext &m_context;
    TaskScope m_tasks;
    QString m_defaultTarget = QStringLiteral("/");
    QStringList m_queue;
    bool m_listening = false;
    bool m_draining = false;
};

} // namespace vesk
