#pragma once
#include "app/foundation/viewservices.h"

#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

#include "app/shell/pagestack.h"
#include "app/shell/routepage.h"
#include "app/shell/routetable.h"

namespace vesk {

class AccountController;
class AnalyticsService;
class InitialisedSignal;
class ScreenRoutes;

// Maps locations to screens: named routes, the start-up guard, per-route
// redirects, argument parsing and the not-found page. The view shows the
// page stack this object keeps.
class AppRouter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Router)
    QML_SINGLETON
    Q_PROPERTY(QString currentName READ currentName NOTIFY changed)
    Q_PROPERTY(QString currentLocation READ currentLocation NOTIFY changed)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
    Q_PROPERTY(vesk::PageStack *stack READ stack CONSTANT)
public:
    // The one the composition root bound to the asking engine.
    static AppRouter *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<AppRouter>(engine); }
    static constexpr int kRedirectLimit = 5;

    // signedIn: whether the account is signed in (the account pages redirect).
    AppRouter(const ScreenRoutes &screens, const InitialisedSignal &initialised, std::function<bool()> signedIn,
              AnalyticsService &analytics, QObject *parent = nullptr);
    ~AppRouter() override;

    // The page shown for a route name; routes nobody registered show a placeholder.
    QString pageSource(const QString &routeName) const;
    const RouteTable &table() const { return m_table; }

    // Whether a view is attached (the navigator has a mounted context).
    bool isMounted() const { return m_mounted; }
    void setMounted(bool mounted);
    // The view calls this once it shows the page stack: it is mounted.
    Q_INVOKABLE void attachView();

    Q_INVOKABLE void go(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE void push(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE void replace(const QString &location, const QVariant &extra = {});
    void goNamed(const QString &name, const QVariantMap &query = {}, const QVariant &extra = {});
    void pushNamed(const QString &name, const QVariantMap &query = {}, const QVariant &extra = {});
    void replaceNamed(const QString &name, const QVariantMap &query = {}, const QVariant &extra = {});
    Q_INVOKABLE bool pop();
    // Deletes every page now, those on the stack and those let go but not yet
    // deleted, with their screen states: the application is going, and its
    // pages must not outlive the services they use.
    void deletePages();
    // The location of a named route with its query, empty for an unknown name.
    QString namedLocation(const QString &name, const QVariantMap &query = {}) const;

    QString currentName() const;
    QString currentLocation() const;
    // Path of the route shown now ("/store"), empty on the not-found page.
    QString currentPath() const;
    bool canPop() const { return m_stack.count() > 1; }
    QList<RoutePage *> pages() const { return m_stack.pages(); }
    QVariantList pageList() const;
    PageStack *stack() { return &m_stack; }

    // The location the navigation ends at after the guard and redirects,
    // or an error text when it cannot be resolved.
    struct Resolution {
        QUrl location;
        QVariant extra;
        QStringList chain; // matched route names, outermost first
        QString error;     // non-empty: the not-found page
    };
    Resolution resolve(const QString &location, const QVariant &extra) const;

Q_SIGNALS:
    void changed();
    void mountedChanged(bool mounted);
    // After each change of the stack: "reset" (all pages), "push", "replace"
    // (top page), "pop".
    void stackOperation(const QString &op, const QVariantList &pages);

private:
    RoutePage *buildPage(const QString &routeName, const Resolution &res);
    std::vector<RoutePage *> buildPages(const Resolution &res, bool leafOnly);
    void finish(const QString &op, const QVariantList &pages);
    void release(RoutePage *page);

    const ScreenRoutes &m_screens;
    const InitialisedSignal &m_initialised;
    std::function<bool()> m_signedIn;
    AnalyticsService &m_analytics;
    RouteTable m_table;
    PageStack m_stack;
    bool m_mounted = false;
};

} // namespace vesk
