/*
 * Shows the configured home notice in a dialog and remembers the text last closed, so that a
 * hidden notice returns when its wording changes. The coroutine claims the state first, then
 * decides whether to show, checks the link, waits for the dialog and finally opens the link if
 * asked to. The state may be destroyed during a wait, so it is tested again before use.
 */
#include "app/content/homenotice.h"

#include "app/backend/remoteconfig.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/ui/dialogservice.h"
#include "app/ui/urlopener.h"

#include <QPointer>
#include <QScopeGuard>

namespace vesk {

namespace {
const QString kHidePref = QStringLiteral("hideHomeNotice");
const QString kLastNotice = QStringLiteral("homeNotice");
} // namespace

bool HomeNoticeState::hide() {
    // Read from the preferences once; later changes reach this cache through setHide().
    if (!m_hide) m_hide = m_prefs.value(kHidePref).toBool();
    return *m_hide;
}

void HomeNoticeState::setHide(bool value) {
    m_hide = value;
    emit changed();
}

bool HomeNoticeState::claim() {
    if (m_claimed) return false;
    m_claimed = true;
    return true;
}

void HomeNoticeState::setShowing(bool value) {
    m_showing = value;
    emit changed();
}

QCoro::Task<> showHomeNotice(HomeNoticeDeps deps, HomeNoticeState *rawState, std::optional<bool> onlyIfChanged) {
    QPointer<HomeNoticeState> state(rawState);
    if (!state || !state->claim()) co_return;
    // Set up after the claim, so a caller that was refused does not release the claim of the
    // showing in progress. It runs on each way out from here.
    const auto release = qScopeGuard([state] {
        if (state) state->release();
    });
    // Held apart from the state, so that the dialog's checkbox can still be stored after the state
    // is gone.
    Preferences *prefs = &state->prefs();
    const QString notice = deps.config.value(QStringLiteral("home_popup")).value_or(QString());
    if (notice.isEmpty()) {
        // Forgetting the old text lets the same wording count as new if it is configured again
        // later.
        VESK_AWAIT(deps.secure.write(kLastNotice, QString()));
        co_return;
    }
    const bool hideValue = onlyIfChanged ? *onlyIfChanged : state->hide();
    if (hideValue) {
        VESK_AWAIT_AS(const auto last, deps.secure.read(kLastNotice));
        if (!state) co_return;
        if (last && *last == notice) co_return;
        // The text differs from the one last closed, say "B" after "A", so the earlier choice to
        // hide no longer applies and the checkbox starts clear.
        state->setHide(false);
        prefs->setValue(kHidePref, false);
    }
    const std::optional<QString> link = deps.config.value(QStringLiteral("home_popup_link"));
    bool redirect = false;
    if (link) {
        VESK_AWAIT_AS(redirect, deps.urls.canOpenUrl(*link, false, UrlOrigin::Config));
    }
    if (!state || !state->mounted) co_return;

    AppDialog d;
    d.title = deps.l10n.translate(QStringLiteral("notice_home_title"));
    d.message = notice;
    d.messageAlign = AppDialog::Align::Start;
    d.dismissText = deps.l10n.translate(redirect ? QStringLiteral("popup_redirect") : QStringLiteral("popup_dismiss"));
    d.showCloseIcon = redirect;
    d.doNotShowAgainValue = state->hide();
    d.doNotShowAgainLabel = deps.l10n.translate(QStringLiteral("not_show_again"));
    d.onDoNotShowAgainChanged = [state, prefs](bool value) {
        if (state) state->setHide(value);
        prefs->setValue(kHidePref, value);
    };
    state->setShowing(true);
    VESK_AWAIT_AS(const QVariant result, deps.dialogs.show(d));
    // Written after the dialog closes, so a notice still open when the application ends is not
    // remembered as closed.
    VESK_AWAIT(deps.secure.write(kLastNotice, notice));
    if (state) state->setShowing(false);
    // redirect can be true only when link has a value, which makes the dereference below valid.
    if (redirect && result.typeId() == QMetaType::Bool && result.toBool()) {
        OpenUrlOptions options;
        options.type = QStringLiteral("launch_url_home_notice");
        options.origin = UrlOrigin::Config;
        VESK_AWAIT(deps.urls.launchAndLog(*link, options));
    }
}

} // namespace vesk
