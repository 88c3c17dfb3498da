#pragma once
#include "app/foundation/taskscope.h"
#include "app/ui/navigator.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace vesk {

class AccountController;
class AnalyticsService;
class AppRouter;
class BackupDomainDialogs;
class DialogService;
class LocalisationController;
class NetworkRepair;
class RemoteConfig;
class UrlOpener;

struct RouteOpenerDeps {
    AppRouter &router;
    UrlOpener &urls;
    DialogService &dialogs;
    const LocalisationController &l10n;
    const RemoteConfig &config;
    AnalyticsService &analytics;
    AccountController &account;
    NetworkRepair &repair;
    BackupDomainDialogs &backupDomain;
    const ErrorReporter &errors;
};

// The window's navigator: opens a page, dialog or link by a route name in any
// of its spellings.
class RouteOpener : public Navigator {
public:
    explicit RouteOpener(RouteOpenerDeps deps) : m_deps(deps), m_tasks(deps.errors) {}

    bool mounted() const override;
    QCoro::Task<bool> whenMounted(std::chrono::milliseconds bound) const override;
    QCoro::Task<> openRoute(QString route, OpenRouteOptions options = {}) override;
    void startOpenRoute(QString route, OpenRouteOptions options = {}) override;
    bool pop() override;
    QString currentName() const override;

    // The page routes openRoute navigates to by name.
    const QStringList &pageRouteNames() const;

private:
    RouteOpenerDeps m_deps;
    TaskScope m_tasks;
};

} // namespace vesk
