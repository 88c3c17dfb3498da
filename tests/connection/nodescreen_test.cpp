#include "app/connection/nodelistscreen.h"
#include "app/connection/regionname.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(NodeScreen, RegionsSortByWeightThenLowerCasedCodeThenUnweighted) {
    const QMap<QString, qint64> weights{{"a", 2}, {"b", 1}, {"US", 5}, {"jp", 5}};
    EXPECT_EQ(sortRegionCodes({"c", "a", "b"}, weights), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(sortRegionCodes({"US", "jp"}, weights), (QStringList{"jp", "US"}));
    EXPECT_EQ(sortRegionCodes({"x", "y", "b"}, weights), (QStringList{"b", "x", "y"}));
}

TEST(NodeScreen, CodesGroupByBaseInOrderOfTheirFirstCode) {
    const auto groups = groupRegionCodes({"us_west", "jp", "us", "JP_osaka"});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first, "us");
    EXPECT_EQ(groups[0].second, (QStringList{"us_west", "us"}));
    EXPECT_EQ(groups[1].first, "jp");
    EXPECT_EQ(groups[1].second, (QStringList{"jp", "JP_osaka"}));
}

TEST(NodeScreen, TabsFollowTheSignUpTierAndAdministrators) {
    struct Case {
        bool admin, signup;
        QStringList tiers;
        QString firstLabelKey;
    };
    const Case cases[] = {
        {false, false, {"free", "regular", "vip"}, "node_free"},
        {false, true, {"free_signup", "regular", "vip"}, "node_free_signup"},
        {true, false, {"free", "regular", "vip", "free_signup"}, "node_free"},
        {true, true, {"free_signup", "regular", "vip", "free"}, "node_free_signup"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.admin << c.signup);
        QStringList tiers;
        const auto tabs = nodeListTabs(c.admin, c.signup);
        for (const NodeTab &t : tabs) tiers << t.tier;
        EXPECT_EQ(tiers, c.tiers);
        EXPECT_EQ(tabs.first().labelKeys.first(), c.firstLabelKey);
    }
}

TEST(NodeScreen, CountryButtonHiddenForAllOrListedCountries) {
    EXPECT_TRUE(countryButtonHidden("all", "US"));
    EXPECT_TRUE(countryButtonHidden("cn|us", "US"));
    EXPECT_FALSE(countryButtonHidden("cn|us", "JP"));
    EXPECT_FALSE(countryButtonHidden("", "JP"));
}

TEST(NodeScreen, TierLabels) {
    EXPECT_EQ(tierLabelKey("vip"), "node_svip");
    EXPECT_EQ(tierLabelKey("regular"), "node_vip");
    EXPECT_EQ(tierLabelKey("free_signup"), "node_free");
    EXPECT_EQ(tierLabelKey("free"), "node_free");
}
