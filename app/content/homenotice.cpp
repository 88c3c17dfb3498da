#include "app/content/homenotice.h"

#include "app/backend/remoteconfig.h"
#include "app/ui/dialogservice.h"
#include "app/ui/urlopener.h"
#include "app/shell/navdeps.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/serviceregistry.h"

#include <QPointer>

namespace vesk {

namespace {
const QString kHidePref = QStringLiteral("hideHomeNotice");
const QString kLastNotice = QStringLiteral("homeNotice");
} // namespace

bool HomeNoticeState::hide() {
    if (!m_hide) {
        auto prefs = ServiceRegistry::instance().get<Preferences>();
        m_hide = prefs && prefs->value(kHidePref).toBool();
    }
    return *m_hide;
}

void HomeNoticeState::setHide(bool value) {
    m_hide = value;
    emit changed();
}

void HomeNoticeState::setShowing(bool value) {
    m_showing = value;
    emit changed();
}

QCoro::Task<> showHomeNotice(HomeNoticeState *rawState, std::optional<bool> onlyIfChanged) {
    QPointer<HomeNoticeState> state(rawState);
    if (!state) co_return;
    const QString notice = RemoteConfig::instance().value(QStringLiteral("home_popup")).value_or(QString());
    if (notice.isEmpty()) {
        co_await writeSecureValue(kLastNotice, QString());
        co_return;
    }
    const bool hideValue = onlyIfChanged ? *onlyIfChanged : state->hide();
    if (hideValue) {
        const auto last = co_await readSecureValue(kLastNotice);
        if (!state) co_return;
        if (last && *last == notice) co_return;
        state->setHide(false);
        if (auto prefs = ServiceRegistry::instance().get<Preferences>()) prefs->setValue(kHidePref, false);
    }
    const std::optional<QString> link = RemoteConfig::instance().value(QStringLiteral("home_popup_link"));
    bool redirect = false;
    if (link) redirect = co_await canOpenUrl(*link, false, UrlOrigin::Config);
    if (!state || !state->mounted) co_return;

    AppDialog d;
    d.title = navTranslate(QStringLiteral("notice_home_title"));
    d.message = notice;
    d.messageAlign = AppDialog::Align::Start;
    d.dismissText = navTranslate(redirect ? QStringLiteral("popup_redirect") : QStringLiteral("popup_dismiss"));
    d.showCloseIcon = redirect;
    d.doNotShowAgainValue = state->hide();
    d.doNotShowAgainLabel = navTranslate(QStringLiteral("not_show_again"));
    d.onDoNotShowAgainChanged = [state](bool value) {
        if (state) state->setHide(value);
        if (auto prefs = ServiceRegistry::instance().get<Preferences>()) prefs->setValue(kHidePref, value);
    };
    state->setShowing(true);
    const QVariant result = co_await DialogService::instance().show(d);
    co_await writeSecureValue(kLastNotice, notice);
    if (state) state->setShowing(false);
    if (redirect && result.typeId() == QMetaType::Bool && result.toBool()) {
        OpenUrlOptions options;
        options.type = QStringLiteral("launch_url_home_notice");
        options.origin = UrlOrigin::Config;
        co_await launchAndLog(*link, options);
    }
}

} // namespace vesk
