/*
 * Adds the "account" route, whose factory builds a page state and its two parts anew on each call,
 * from dependencies captured by value.
 */
#include "app/store/accountpageroute.h"

#include "app/ui/screenroutes.h"

namespace vesk {

void registerAccountPageRoute(ScreenRoutes &routes, AccountPageDeps page, PlanStatusCardDeps card, MyPlanDeps plans) {
    routes.add({QStringLiteral("account"), QStringLiteral("qrc:/Vesk/AccountPage.qml"), {},
                [page, card, plans](const QVariantMap &, QObject *parent) -> QObject * {
                    auto *state = new AccountPageState(page, parent);
                    // Both parts are children of the page state and are destroyed with it.
                    state->setParts(new PlanStatusCardState(card, state), new MyPlanSectionState(plans, state));
                    return state;
                }});
}

} // namespace vesk
