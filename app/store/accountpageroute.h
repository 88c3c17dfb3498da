#pragma once
#include "app/account/accountpage.h"
#include "app/store/myplansection.h"
#include "app/store/planstatuscard.h"

namespace vesk {

class ScreenRoutes;

// The account page ("account") with its plan card and plan list, which the
// plans feature provides.
void registerAccountPageRoute(ScreenRoutes &routes, AccountPageDeps page, PlanStatusCardDeps card, MyPlanDeps plans);

} // namespace vesk
