/*
 * Covers three small pieces behind the helper's version check and error reports: the ordering of
 * dotted version strings, the reading of a version pair from an information record, and the
 * wording of errors. All are plain value checks that need no helper or event loop.
 */
#include "runner/qorxpc.h"
#include "runner/xpcerror.h"

#include <gtest/gtest.h>

#include <QJsonObject>

using namespace vesk;

TEST(CompareVersionStrings, OrdersHelperAgainstExpectedBuild) {
    // The result places the helper relative to the build, so Ascending means the helper is older.
    // Groups compare as numbers, which puts 1.9 before 1.10 and makes 1.02 equal 1.2. Missing
    // groups count as zero, so 1.0 equals 1.0.0.0. The twenty-digit row is larger than a signed
    // 64-bit integer can hold and must still sort above 9.
    struct Case {
        const char *helper;
        const char *bld;
        VersionOrder expected;
    } cases[] = {
        {"1.2", "1.2.0", VersionOrder::Same},
        {"1.2.0", "1.2", VersionOrder::Same},
        {"1.9", "1.10", VersionOrder::Ascending},
        {"1.10", "1.9", VersionOrder::Descending},
        {"1.2", "1.2.1", VersionOrder::Ascending},
        {"3", "3.0", VersionOrder::Same},
        {"2.9", "3.0", VersionOrder::Ascending},
        {"10", "9", VersionOrder::Descending},
        {"1.02", "1.2", VersionOrder::Same},
        {"", "1", VersionOrder::Ascending},
        {"1.0b", "1.0a", VersionOrder::Descending},
        {"1.0", "1.0.0.0", VersionOrder::Same},
        {"12345678901234567890", "9", VersionOrder::Descending},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.helper) + " vs " + c.bld);
        EXPECT_EQ(compareVersionStrings(QString::fromLatin1(c.helper), QString::fromLatin1(c.bld)), c.expected);
    }
}

TEST(QORXPC, ReadsTextValuesOnly) {
    const QORXPC both = QORXPC::fromInfo(
        {{"HelperCFBundleShortVersionString", "2.1.0"}, {"HelperCFBundleVersion", "21"}});
    EXPECT_EQ(both.ver, "2.1.0");
    EXPECT_EQ(both.bld, "21");
    // A number or a boolean is dropped and not converted to text, so both fields stay empty, the
    // same as for a missing key.
    const QORXPC numbers = QORXPC::fromInfo({{"HelperCFBundleShortVersionString", 2}, {"HelperCFBundleVersion", true}});
    EXPECT_TRUE(numbers.ver.isEmpty());
    EXPECT_TRUE(numbers.bld.isEmpty());
    EXPECT_TRUE(QORXPC::fromInfo({}).bld.isEmpty());
    // The generated record of this build holds texts.
    EXPECT_FALSE(QORXPC::fromBuild().bld.isEmpty());
    EXPECT_FALSE(QORXPC::fromBuild().ver.isEmpty());
}

TEST(XPCError, Descriptions) {
    EXPECT_EQ(XPCError::helperInstallation("x").errorDescription(), "Helper installation error. x");
    EXPECT_EQ(XPCError::helperConnection("y").errorDescription(), "Helper connection error. y");
    EXPECT_EQ(XPCError::unknown().errorDescription(), "Unknown error");
}
