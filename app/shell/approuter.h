#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

#include "app/shell/routetable.h"

namespace vesk {

class AccountController;
class AnalyticsService;
class InitialisedSignal;
class ScreenRoutes;

// One page on the navigation stack, as the view sees it.
class RoutePage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString location READ location CONSTANT)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QString source READ source CONSTANT)
    Q_PROPERTY(QVariantMap args READ args CONSTANT)
    Q_PROPERTY(bool notFound READ notFound CONSTANT)
    Q_PROPERTY(QString error READ error CONSTANT)
    // The screen state the page shows, owned by the page; null when the view needs none.
    Q_PROPERTY(QObject *state READ state CONSTANT)
public:
    RoutePage(QString name, QString location, QString path, QString source, QVariantMap args, bool notFound,
              QString error, QObject *parent)
        : QObject(parent), m_name(std::move(name)), m_location(std::move(location)), m_path(std::move(path)),
          m_source(std::move(source)), m_args(std::move(args)), m_notFound(notFound), m_error(std::move(error)) {}
    QObject *state() const { return m_state; }
    void setState(QObject *state) { m_state = state; }
    QString name() const { return m_name; }
    QString location() const { return m_location; }
    QString path() const { return m_path; }
    QString source() const { return m_source; }
    QVariantMap args() const { return m_args; }
    bool notFound() const { return m_notFound; }
    QString error() const { return m_error; }

private:
    QString m_name, m_location, m_path, m_source;
    QVariantMap m_args;
    bool m_notFound;
    QString m_error;
    QObject *m_state = nullptr;
};

// Maps locations to screens: named routes, the start-up guard, per-route
// redirects, argument parsing and the not-found page. The view's StackView
// mirrors the page stack this object keeps.
class AppRouter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentName READ currentName NOTIFY changed)
    Q_PROPERTY(QString currentLocation READ currentLocation NOTIFY changed)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
public:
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
    // The view calls this once its stack exists: it is mounted and gets the
    // pages navigated to so far.
    Q_INVOKABLE void attachView();

    Q_INVOKABLE void go(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE void push(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE void replace(const QString &location, const QVariant &extra = {});
    void goNamed(const QString &name, const QVariantMap &query = {}, const QVariant &extra = {});
    void pushNamed(const QString &name, const QVariantMap &query = {}, const QVariant &extra = {});
    void replaceNamed(const QString &name, const QVariantMap &query = {}, const QVariant &extra = {});
    Q_INVOKABLE bool pop();
    // The location of a named route with its query, empty for an unknown name.
    QString namedLocation(const QString &name, const QVariantMap &query = {}) const;

    QString currentName() const;
    QString currentLocation() const;
    // Path of the route shown now ("/store"), empty on the not-found page.
    QString currentPath() const;
    bool canPop() const { return m_pages.size() > 1; }
    QList<RoutePage *> pages() const { return m_pages; }
    Q_INVOKABLE QVariantList pageList() const;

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
    // For the view: "reset" (all pages), "push", "replace" (top page), "pop".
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
    QList<RoutePage *> m_pages;
    bool m_mounted = false;
};

} // namespace vesk
