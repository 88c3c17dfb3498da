#pragma once
#include "app/store/referralscreendeps.h"

namespace vesk {

class ScreenRoutes;

// The referral page ("share"), the points history ("shareHistory") and the
// page for desktop users ("refer"); none takes arguments.
void registerReferralRoutes(ScreenRoutes &routes, ReferralScreenDeps deps);

} // namespace vesk
