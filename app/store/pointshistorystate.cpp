/*
 * Supplies the points history page with translated rows and decides, on each account change,
 * whether to load the history or ask for a sign-in. syncPointsHistory is the one place for that
 * decision; it starts its work through m_tasks. The entries themselves stay in the account
 * controller, so rows and cells build their texts anew on each call.
 */
#include "app/store/pointshistorystate.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountprompts.h"
#include "app/foundation/apitext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/user.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/ownedpause.h"

#include <QDateTime>

namespace vesk {

PointsHistoryState::PointsHistoryState(ReferralScreenDeps deps, QObject *parent)
    : QObject(parent), m_deps(deps), m_tasks(deps.errors) {
    connect(&m_deps.account, &AccountController::changed, this, [this] {
        syncPointsHistory();
        emit changed();
    });
    // A new language only needs the texts read again, not another load.
    connect(&m_deps.l10n, &LocalisationController::changed, this, &PointsHistoryState::changed);
    syncPointsHistory();
}

bool PointsHistoryState::loading() const { return m_deps.account.pointsHistoryLoading(); }

void PointsHistoryState::syncPointsHistory() {
    AccountController &account = m_deps.account;
    const bool signedIn = account.isSignedIn();
    // Remembers a sign-in until a load has started. If one is already running, the flag survives
    // the return below, and a later account change can act on it.
    m_reload = m_reload || (!m_lastSignedIn && signedIn);
    m_lastSignedIn = signedIn;
    if (signedIn) {
        if (!m_reload || account.pointsHistoryLoading()) return;
        m_tasks.start(account.loadPointsHistory());
        m_reload = false;
        return;
    }
    // One prompt at a time, however often the account notifies meanwhile.
    if (!m_prompting) m_tasks.start(promptAfterFrame());
}

QCoro::Task<> PointsHistoryState::promptAfterFrame() {
    // Set before the first wait. A QCoro task runs at once up to that point, so the next sync
    // already sees the flag.
    m_prompting = true;
    // Taken, like the prompts reference, before any wait: this object may be gone when the prompt
    // returns, and then m_prompting must not be touched.
    const Liveness alive = m_tasks.liveness();
    AccountPrompts &prompts = m_deps.prompts;
    // After the page's first frame; a page closed meanwhile asks nothing.
    VESK_AWAIT(pauseFor(*this, std::chrono::milliseconds(0)));
    // Dismissing the prompt leaves the page, which ends this state.
    VESK_AWAIT(prompts.showAccountRequiredPrompt(AccountPromptOptions::inPlaceOfPage()));
    if (alive) m_prompting = false;
}

QVariantList PointsHistoryState::rows() const {
    const LocalisationController &l10n = m_deps.l10n;
    // Stands in for a missing date, an empty activity or points without a text form.
    const QString none = l10n.translate(QStringLiteral("not_applicable"));
    QVariantList out;
    for (const QVariant &v : m_deps.account.pointsHistory()) {
        const QVariantMap e = v.toMap();
        const QVariant date = e.value(QStringLiteral("date"));
        const QVariant points = e.value(QStringLiteral("points"));
        const QString activity = e.value(QStringLiteral("activity")).toString();
        const QVariant item = e.value(QStringLiteral("activityItem"));
        // An item that is not a text (a name given as a map) fills in nothing.
        const bool plain = item.typeId() != QMetaType::QVariantMap && item.typeId() != QMetaType::QVariantList;
        const QString itemText = plain ? jsonTextForm(item).value_or(QString()) : QString();
        // The activity is a translation key, and the item text fills its "item" placeholder;
        // without a usable item the placeholder gets an empty text.
        out << QVariantMap{
            {QStringLiteral("date"), date.isValid() ? date.toDateTime().toString(QStringLiteral("yyyy/MM/dd")) : none},
            {QStringLiteral("activity"),
             activity.isEmpty() ? none : l10n.translate(activity, {{QStringLiteral("item"), itemText}})},
            {QStringLiteral("points"), jsonTextForm(points).value_or(none)}};
    }
    return out;
}

// Flattens the rows into one list, three cells per entry in the order date, activity, points: the
// second entry's points are at index 5. No history gives an empty list.
QStringList PointsHistoryState::cells() const {
    QStringList out;
    for (const QVariant &v : rows()) {
        const QVariantMap row = v.toMap();
        out << row.value(QStringLiteral("date")).toString() << row.value(QStringLiteral("activity")).toString()
            << row.value(QStringLiteral("points")).toString();
    }
    return out;
}

} // namespace vesk
