#include "app/account/accountcontroller.h"
#include "app/connection/nodeselectionpanel.h"
#include "app/store/accesslistcontroller.h"
#include "support/backendtest.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// The home screen's node panel built from the root's services, as the
// connection routes build it, for a new user whose first order is active.
class NodePanelTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        AccountController &account = root().account;
        signInAs(QStringLiteral("tok-vip"));
        runTask(root().orders.loadAccesses(QStringLiteral("tok-vip")));
        ASSERT_FALSE(root().orders.enabledAccesses().isEmpty());
        account.setNewUserFlag(true);
    }
    ConnectionScreenDeps deps() {
        CompositionRoot &r = root();
        return ConnectionScreenDeps{r.nodes, r.account, r.orders, r.l10n, r.config, r.api, r.analytics, r.dialogs,
                                    r.navigator, r.urls, r.country, *r.platformLayers.countryList, r.errors};
    }
};

} // namespace

// With no region in the tier to pick from, the first pick ends at once: the
// panel prompts for a selection instead of spinning for as long as it lives.
TEST_F(NodePanelTest, AFirstPickWithoutARegionEndsAtOnce) {
    ASSERT_TRUE(root().nodes.enabledTiers().isEmpty()); // no node list was fetched
    NodeSelectionPanelState panel(deps());
    QCoreApplication::processEvents(); // the first build runs from the event loop
    EXPECT_EQ(panel.autoPickStarted(), std::optional<bool>(false));
    EXPECT_FALSE(panel.busy());
    EXPECT_EQ(panel.prompt(), root().l10n.translate(QStringLiteral("not_selected")));
    // The pick ran once; a later build does not start another.
    emit root().nodes.changed();
    EXPECT_EQ(panel.autoPickStarted(), std::optional<bool>(false));
}
