#pragma once
#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountevents.h"
#include "app/account/accountform.h"
#include "backend/recordingnavigator.h"
#include "support/recordingaccessloader.h"
#include "support/recordingadoverlay.h"

namespace vesk::test {

// A step of the account form over the root's services against the
// simulated backend, with a navigator that records what the page opens and
// closes. The dialogs are listed by the dialog service.
class AccountFormFixture : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startReadyBackend();
    }
    AccountFormDeps deps() {
        CompositionRoot &r = root();
        return AccountFormDeps{r.account, r.config, r.secure, r.analytics, r.context, r.brand, r.dialogs, navigator, r.l10n,
                               *world->phones, *world->flags, r.errors, accesses, ads, events, *world->share};
    }
    // Loads the configuration the backend is told to give.
    void useConfig(const QHash<QString, QString> &values) {
        for (auto it = values.begin(); it != values.end(); ++it) sim->setConfigValue(it.key(), it.value());
        runTask(root().config.refresh());
    }
    RecordingNavigator navigator;
    // What a finished form sets going above the account, kept from the root's features.
    RecordingAccessLoader accesses;
    RecordingAdOverlay ads;
    AccountEvents events;
};

} // namespace vesk::test
