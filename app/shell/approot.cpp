/*
 * Builds the application's shared objects on the first run and hands them to a view's QML engine.
 * A later run with another view skips the building and only fills that engine's context and loads
 * the root page, so the views share one set of holders and one router. Within the first run the
 * router has its first page before any QML is loaded.
 */
#include "app/shell/approot.h"

#include "app/account/accountcontroller.h"
#include "app/connection/nodecontroller.h"
#include "app/ui/dialogservice.h"
#include "app/shell/approuter.h"
#include "app/shell/deeplinks.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/shell/minimalstart.h"
#include "app/shell/navautomation.h"
#include "app/ui/screenstate.h"
#include "app/ui/sharedviews.h"
#include "app/shell/servicewiring.h"
#include "app/shell/shell.h"
#include "app/ui/theme.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/planscontroller.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml>
#ifdef VESK_AUTOMATION
#include "app/shell/automation.h"
#endif

namespace vesk {

AppRoot *AppRoot::instance() {
    // Never deleted, so the objects parented to it are not destroyed through it at process exit.
    static AppRoot *root = new AppRoot(); // lives for the window, which is the process
    return root;
}

AppRoot::AppRoot(QObject *parent) : QObject(parent) {}

void AppRoot::run(QQuickView *view) {
    // The first holder doubles as the mark that the set exists, so this block is skipped for as
    // long as that holder lives.
    if (!m_localisation) {
        m_localisation = new LocalisationController(this);
        m_holderOrder << QStringLiteral("LocalisationController");
        m_account = new AccountController(this);
        m_holderOrder << QStringLiteral("AccountController");
        m_nodes = new NodeController(this);
        m_holderOrder << QStringLiteral("NodeController");
        m_plans = new PlansController(this);
        m_holderOrder << QStringLiteral("PlansController");
        m_accesses = new AccessListController(this);
        m_holderOrder << QStringLiteral("AccessListController");
        m_theme = new Theme(this);
        wireServices();
        m_router = new AppRouter(this);
        AppRouter::setRoot(m_router);
        DeepLinks::instance().startDeepLinkListener(m_router);
        // The page stack is already filled when AppRoot.qml loads, so on the first run the root
        // page must read the stack and cannot wait for this navigation's signal.
        m_router->go(QStringLiteral("/init"));
        // A QML file resolves its imported types while it loads, so this has to precede setSource.
        qmlRegisterType<HintScrollState>("Vesk", 1, 0, "HintScrollState");
#ifdef VESK_AUTOMATION
        // The socket's own commands come first; ours replace its placeholders.
        Automation::startFromEnvironment();
        registerNavigationAutomation();
#endif
    }
    // The names must be in the root context before setSource, or the bindings of the root page
    // would first evaluate without them.
    QQmlContext *ctx = view->engine()->rootContext();
    ctx->setContextProperty(QStringLiteral("localisation"), m_localisation);
    ctx->setContextProperty(QStringLiteral("account"), m_account);
    ctx->setContextProperty(QStringLiteral("nodes"), m_nodes);
    ctx->setContextProperty(QStringLiteral("plans"), m_plans);
    ctx->setContextProperty(QStringLiteral("accesses"), m_accesses);
    ctx->setContextProperty(QStringLiteral("theme"), m_theme);
    ctx->setContextProperty(QStringLiteral("shell"), Shell::instance());
    ctx->setContextProperty(QStringLiteral("router"), m_router.data());
    ctx->setContextProperty(QStringLiteral("dialogService"), &DialogService::instance());
    ctx->setContextProperty(QStringLiteral("sharedViews"), SharedViews::instance());
    ctx->setContextProperty(QStringLiteral("minimalStart"), &MinimalStart::instance());
    view->setSource(QUrl(QStringLiteral("qrc:/qml/AppRoot.qml")));
    // A qrc source loads synchronously, so the status is settled here. A broken page is only
    // logged and run returns normally.
    if (view->status() == QQuickView::Error) {
        for (const auto &e : view->errors()) logMessage(QStringLiteral("QML error: ") + e.toString());
    }
}

} // namespace vesk
