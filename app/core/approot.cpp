/*
 * Creates the controllers once and publishes them to QML before loading the root document. The
 * single root object owns the controllers as their Qt parent, so they outlive any one view. A
 * second run() with another view reuses them and only fills that view's context and source.
 */
#include "app/core/approot.h"

#include "app/account/accountcontroller.h"
#include "app/connection/nodecontroller.h"
#include "app/core/localisationcontroller.h"
#include "app/core/logsink.h"
#include "app/core/shell.h"
#include "app/core/theme.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/planscontroller.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>

namespace vesk {

AppRoot *AppRoot::instance() {
    static AppRoot *root = new AppRoot(); // lives for the window, which is the process
    return root;
}

AppRoot::AppRoot(QObject *parent) : QObject(parent) {}

void AppRoot::run(QQuickView *view) {
    // m_localisation stands for the whole group: once it exists, none of the others is created
    // again.
    if (!m_localisation) {
        m_localisation = new LocalisationController(this);
        // The list records the controllers in creation order; the theme is not entered.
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
    }
    // The properties must be in the context before setSource(), because the bindings of the
    // document are evaluated while it loads.
    QQmlContext *ctx = view->engine()->rootContext();
    ctx->setContextProperty(QStringLiteral("localisation"), m_localisation);
    ctx->setContextProperty(QStringLiteral("account"), m_account);
    ctx->setContextProperty(QStringLiteral("nodes"), m_nodes);
    ctx->setContextProperty(QStringLiteral("plans"), m_plans);
    ctx->setContextProperty(QStringLiteral("accesses"), m_accesses);
    ctx->setContextProperty(QStringLiteral("theme"), m_theme);
    ctx->setContextProperty(QStringLiteral("shell"), Shell::instance());
    view->setSource(QUrl(QStringLiteral("qrc:/qml/AppRoot.qml")));
    if (view->status() == QQuickView::Error) {
        for (const auto &e : view->errors()) logMessage(QStringLiteral("QML error: ") + e.toString());
    }
}

} // namespace vesk
