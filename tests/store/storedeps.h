#pragma once
#include "app/shell/compositionroot.h"
#include "app/store/storescreendeps.h"

namespace vesk::test {

// The store pages' collaborators, as the composition root hands them over.
inline StoreScreenDeps storeDeps(CompositionRoot &r) {
    return StoreScreenDeps{r.plans,     r.orders,  r.account, r.prompts,   r.config, r.l10n,
                           r.analytics, r.context, r.dialogs, r.navigator, r.urls,   r.errors, r.purchases,
                           *r.platformLayers.shareService};
}

} // namespace vesk::test
