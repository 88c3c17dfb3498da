/*
 * Shows the account prompts and turns the dialog's result into navigation. Both show methods await
 * their dialog and pass its result to routeAccountPromptResult, which opens a page, closes the one
 * behind the prompt or does nothing.
 */
#include "app/account/accountprompts.h"

#include "app/account/guestdialogs.h"
#include "app/foundation/awaitnamed.h"
#include "app/ui/dialogservice.h"
#include "app/ui/navigator.h"

namespace vesk {

QCoro::Task<> AccountPrompts::showAccountRequiredPrompt(AccountPromptOptions options) {
    VESK_AWAIT_AS(const QVariant result, m_dialogs.show(AccountRequiredDialog(m_l10n, options.barrier)));
    VESK_AWAIT(routeAccountPromptResult(result, options.tab));
}

QCoro::Task<> AccountPrompts::showGuestStatusPrompt() {
    VESK_AWAIT_AS(const QVariant result, m_dialogs.show(GuestStatusDialog(m_l10n)));
    VESK_AWAIT(routeAccountPromptResult(result, false));
}

QCoro::Task<> AccountPrompts::routeAccountPromptResult(QVariant result, bool tab) {
    QString route;
    if (result.typeId() == QMetaType::Bool) {
        // A false result leaves the route empty, which counts the same as a closed dialog.
        if (result.toBool()) route = kPromptCode;
    } else if (result.typeId() == QMetaType::QString && (result.toString() == kPromptLogin || result.toString() == kPromptCode)) {
        route = result.toString();
    }
    if (route.isEmpty()) {
        if (tab) m_navigator.pop();
        co_return;
    }
    OpenRouteOptions options;
    // With tab set the new page takes the place of the unusable one, so going back does not land
    // on it.
    options.replace = tab;
    VESK_AWAIT(m_navigator.openRoute(route, options));
}

} // namespace vesk
