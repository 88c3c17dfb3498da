/*
 * Backs the about page. The constructor starts the logo load and subscribes to the configuration
 * and the account; results reach the view through the single changed() signal, while
 * followAccount() creates or drops the diagnostics section.
 */
#include "app/content/aboutstate.h"

#include "app/account/accountcontroller.h"
#include "app/backend/remoteconfig.h"
#include "app/content/updatecheck.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/brandassets.h"

namespace vesk {

namespace {
const QString kLogo = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
} // namespace

AboutState::AboutState(AboutScreenDeps deps, QObject *parent) : QObject(parent), m_deps(deps), m_tasks(deps.errors) {
    m_tasks.then(m_deps.brand.load(kLogo), [this](QString path) {
        m_logo = assetSource(path);
        emit changed();
    });
    connect(&m_deps.config, &RemoteConfig::applied, this, &AboutState::changed);
    connect(&m_deps.account, &AccountController::changed, this, &AboutState::followAccount);
    // The signal reports later changes only, so the present role is applied here.
    followAccount();
}

AboutState::~AboutState() = default;

QString AboutState::version() const { return m_deps.context.version().value_or(QString()); }

bool AboutState::updateButtonShown() const { return !m_deps.config.appReviewSwitch(); }

void AboutState::followAccount() {
    const bool admin = m_deps.account.isAdmin();
    // The account also notifies for changes that leave the role alone; without this return an
    // administrator's section would be rebuilt each time.
    if (admin == bool(m_diagnostics)) return;
    if (admin) {
        m_diagnostics = new DiagnosticsState(m_deps.diagnostics, this);
        emit changed();
        return;
    }
    // The view lets go of the section before it goes.
    DiagnosticsState *old = m_diagnostics;
    m_diagnostics = nullptr;
    emit changed();
    // Deferred to the event loop, so the section outlives the handlers of changed() that still
    // have to release it.
    old->deleteLater();
}

void AboutState::checkForUpdate() {
    UpdateCheckOptions options;
    options.useChannelMode = false;
    m_deps.updates.startCheckForUpdate(options);
    m_deps.analytics.logEvent(QStringLiteral("check_update"), {});
}

} // namespace vesk
