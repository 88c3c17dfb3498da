#pragma once
#include <QColor>
#include <QCoro/QCoroTask>
#include <QVariant>

namespace vesk {

class DialogService;
class LocalisationController;
class Navigator;

struct AccountPromptOptions {
    // Laid over the window behind the prompt.
    QColor barrier = QColor(0, 0, 0, 138);
    // The prompt stands in for the page it was shown on: the page it leads
    // to replaces that page, and closing the prompt closes it.
    bool tab = false;

    // The form for pages that cannot be used without an account (account
    // page, device list, points history).
    static AccountPromptOptions inPlaceOfPage() { return {QColor(0, 0, 0, 221), true}; }
};

// The prompts that send a user without an account to registration or login,
// for every feature that needs an account:
//
//   co_await prompts.showAccountRequiredPrompt();                // over a page
//   co_await prompts.showAccountRequiredPrompt(AccountPromptOptions::inPlaceOfPage());
//   co_await prompts.showGuestStatusPrompt();                    // a guest pressed login
//
// Each completes once the dialog has closed and its route (if any) is open;
// a tap handler starts it in its owner's TaskScope instead of awaiting it.
class AccountPrompts {
public:
    AccountPrompts(DialogService &dialogs, Navigator &navigator, const LocalisationController &l10n)
        : m_dialogs(dialogs), m_navigator(navigator), m_l10n(l10n) {}

    QCoro::Task<> showAccountRequiredPrompt(AccountPromptOptions options = {});
    QCoro::Task<> showGuestStatusPrompt();
    // Where a prompt's result leads: true to registration ("code"), "login"
    // or "code" to that page; anything else (closed) closes the page when
    // tab is set, else nothing.
    QCoro::Task<> routeAccountPromptResult(QVariant result, bool tab);

private:
    DialogService &m_dialogs;
    Navigator &m_navigator;
    const LocalisationController &m_l10n;
};

} // namespace vesk
