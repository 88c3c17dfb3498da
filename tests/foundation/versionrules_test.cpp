/*
 * Checks how dotted versions are ordered and bounded, and how switch values and version lists are
 * read, mostly from tables of inputs and expected answers.
 */
#include "app/foundation/versionrules.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(VersionRules, GreaterAndRange) {
    struct Case {
        const char *a, *b;
        // Missing parts count as zero, so "2" and "2.0.0" tie either way round, and a fourth part
        // does not break a tie.
        bool greater;
    } cases[] = {{"2.3.1", "2.3", true}, {"2", "2.0.0", false}, {"2.0.0", "2", false}, {"1.2.3-beta", "1.2.0", false},
                 {"10.0", "9.9.9", true}, {"x.y", "0", false}, {"1.0.0.9", "1.0.0", false}, {"", "0.0.1", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " > " + c.b);
        EXPECT_EQ(isVersionGreater(c.a, c.b), c.greater);
    }
    struct Range {
        QVariant max, min;
        // Both bounds are inclusive and an empty variant sets none: 2.3.0 passes a maximum or a
        // minimum of "2.3".
        bool out;
    } ranges[] = {{{}, "2.3", false}, {{}, "2.3.1", true}, {"2.2.9", {}, true}, {"2.3", {}, false}, {{}, {}, false}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.max.toString().toStdString() + "/" + r.min.toString().toStdString());
        EXPECT_EQ(isVersionOutOfRange(r.max, r.min, "2.3.0"), r.out);
    }
}

TEST(VersionRules, SwitchesAndVersionLists) {
    struct Case {
        QVariant value;
        bool truthy;
    } cases[] = {{"ON", true}, {"yes", false}, {"1", true}, {"true", true}, {" on", false}, {QVariant(), false}, {true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(isTruthy(c.value), c.truthy);
    }
    EXPECT_TRUE(isEnabledForVersion("k", {{"k", "ALL"}}, "1.0.0"));
    EXPECT_TRUE(isEnabledForVersion("k", {{"k", "2.3.0|2.4.0"}}, "2.4.0"));
    // List entries match as text, so "2.4" misses "2.4.0".
    EXPECT_FALSE(isEnabledForVersion("k", {{"k", "2.3.0|2.4.0"}}, "2.4"));
    EXPECT_FALSE(isEnabledForVersion("k", {}, "2.4.0"));
}
