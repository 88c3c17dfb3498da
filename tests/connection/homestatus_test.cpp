/*
 * Checks the small functions behind the home screen with literal inputs: the status key, the
 * ring's opacity, the tier rule, the menu search and the ring's dash geometry. The tests share no
 * fixture or state, so they can run in any order.
 */
#include "app/connection/connectring.h"
#include "app/connection/nodetieraccess.h"
#include "app/connection/statuskey.h"
#include "app/connection/topsitesmenu.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

// The cancel flag counts only while a request is busy: with the tunnel down, busy plus cancel
// gives "disconnecting", but cancel alone gives "disconnected". State 1 gives "connected" only
// when the tunnel is up and no request runs.
TEST(StatusKey, FollowsTheRequestAndTheTunnel) {
    struct Case {
        bool busy, cancel, tunneled;
        qint64 state;
        const char *key;
    };
    const Case cases[] = {
        {false, false, false, 0, "disconnected"},
        {true, false, false, 0, "disconnecting"}, // a connect request shows "connecting" only through its start mark
        {true, true, true, 1, "disconnecting"},   // a cancel reads "disconnecting" even while the tunnel is up
        {true, true, false, 0, "disconnecting"},
        {false, true, false, 0, "disconnected"},  // a cancel flag left over after the request
        {false, false, true, 1, "connected"},
        {false, false, true, 0, "connecting"},    // up but not yet confirmed
        {true, false, true, 1, "connecting"},     // up while the request still runs
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.busy << c.cancel << c.tunneled << c.state);
        EXPECT_EQ(statusKey(c.busy, c.cancel, c.tunneled, c.state), QString::fromLatin1(c.key));
    }
}

// Having been seen up lifts "connecting" from 0.5 to 1.0 but leaves "disconnecting" at 0.5. Both
// values are exact in binary, so plain equality holds.
TEST(StatusKey, RingOpacityIsFullOnlyWhenConnectedOrSeenUp) {
    EXPECT_EQ(ringOpacity("connected", false), 1.0);
    EXPECT_EQ(ringOpacity("connecting", true), 1.0);
    EXPECT_EQ(ringOpacity("connecting", false), 0.5);
    EXPECT_EQ(ringOpacity("disconnecting", true), 0.5);
    EXPECT_EQ(ringOpacity("disconnected", false), 0.5);
}

TEST(TierAccess, DropsSelectionsAboveTheUsersTier) {
    struct Case {
        std::optional<QString> user;
        std::optional<QString> selection;
        bool cleared;
    };
    // An unknown user type or an absent selection clears nothing, and "free_signup" is kept for a
    // free user.
    const Case cases[] = {
        {"free", "regular", true},   {"free", "vip", true},     {"free", "free", false},
        {"regular", "vip", true},    {"regular", "regular", false}, {"vip", "vip", false},
        {"vip", "regular", false},   {std::nullopt, "vip", false},  {"free", std::nullopt, false},
        {"free", "free_signup", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.user.value_or("<none>") + " / " + c.selection.value_or("<none>")).toStdString());
        EXPECT_EQ(tierAccessClearsSelection(c.user, c.selection), c.cleared);
    }
}

TEST(TopSitesMenu, FindsTheRouteInAnySpellingAndAnyDepth) {
    auto item = [](const char *route) { return QVariant(QVariantMap{{"route", QString::fromLatin1(route)}}); };
    EXPECT_TRUE(menuOffersTopSites({item("topSites")}));
    EXPECT_TRUE(menuOffersTopSites({item("faq"), QVariantList{item("setting"), QVariantList{item("top-sites")}}}));
    EXPECT_TRUE(menuOffersTopSites({QVariantList{item("top_sites")}}));
    // "topSite" lacks the final "s", so a near match must not count.
    EXPECT_FALSE(menuOffersTopSites({item("faq"), QVariantList{item("topSite")}}));
    EXPECT_FALSE(menuOffersTopSites({}));
}

TEST(ConnectRing, DashesSpreadEvenlyAndCloseUpWithThirty) {
    EXPECT_NEAR(ConnectRing::dashSweep(12), M_PI / 12 - 0.12, 1e-12);
    EXPECT_NEAR(ConnectRing::dashSweep(12), 0.1418, 1e-4);
    // The amount taken off grows with the count: 0.12 at 12 dashes, 0.30 at 30. So π/30 - 0.30 =
    // -0.1953, and the result may go below zero.
    EXPECT_NEAR(ConnectRing::dashSweep(30), -0.1953, 1e-4);
    EXPECT_NEAR(ConnectRing::dashStart(3, 12, 0.25), 2 * M_PI * 3 / 12 + 0.25, 1e-12);
}
