// What the views read of the account: the kind of user and the bytes left
// as numbers, formatted only for display.
#include "support/testroot.h"
#include "support/veskprocess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;
using namespace vesk::test;

namespace {

// Feeds users into a test account and checks what it derives from them. The first test varies the
// remaining flow and reads the byte count, the yes-or-no answer and the display text. The second
// varies the user, two flags and the type, and reads the kind next to its audience string. Within
// each test one TestRoot serves the whole table, so a case has to set its inputs afresh before the
// getters are read.
TEST(AccountView, BytesLeftStayNumbersAndOnlyNoneLeftStopsAConnection) {
    struct Case {
        const char *name;
        std::optional<double> flow; // none: unlimited
        std::optional<qint64> bytes;
        bool hasData;
        const char *shown;
    };
    // Fractions round to the nearest byte, so 0.3 gives 0 and 0.6 gives 1, and whether data is
    // left follows the rounded count. 1e30 is clamped to the largest qint64, 2^63 - 1, which shows
    // as 8 EB because an EB here is 2^60 bytes.
    const Case cases[] = {
        {"unlimited", std::nullopt, std::nullopt, true, "∞"},
        {"none", 0.0, 0, false, "0 B"},
        {"overdrawn", -5.0, 0, false, "0 B"},
        {"a fraction that rounds to nothing", 0.3, 0, false, "0 B"},
        {"a fraction that rounds to a byte", 0.6, 1, true, "1 B"},
        {"ten gigabytes", 10.0 * 1024 * 1024 * 1024, qint64(10) * 1024 * 1024 * 1024, true, "10 GB"},
        {"more than 64 bits hold", 1e30, std::numeric_limits<qint64>::max(), true, "8 EB"},
        {"not a number", std::nan(""), 0, false, "0 B"},
    };
    TestRoot root;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        User u = VeskProcess::accountFor(QStringLiteral("tok"), QStringLiteral("7"));
        u.flow = c.flow;
        root->account.setCurrentUser(u);
        EXPECT_EQ(root->account.bytesLeft(), c.bytes);
        EXPECT_EQ(root->account.hasDataLeft(), c.hasData);
        EXPECT_EQ(root->account.formatDataLeft(), QString::fromUtf8(c.shown));
    }
    // With no user the count is a real 0, not nullopt, which would mean unlimited.
    root->account.setCurrentUser(std::nullopt);
    EXPECT_EQ(root->account.bytesLeft(), 0);
    EXPECT_FALSE(root->account.hasDataLeft());
}

TEST(AccountView, TheKindMatchesTheAudienceType) {
    struct Case {
        const char *name;
        bool user, signedIn, newUser, neverPurchased;
        const char *type;
        UserKind::Value kind;
        const char *audience;
    };
    const Case cases[] = {
        {"nobody", false, false, false, false, "vip", UserKind::Anonymous, "anonymous"},
        {"a guest", true, false, false, false, "vip", UserKind::Guest, "guest"},
        {"a new user", true, true, true, false, "vip", UserKind::New, "new"},
        {"free, never purchased", true, true, false, true, "free", UserKind::Free, "free"},
        {"free, purchased before", true, true, false, false, "", UserKind::FreePurchased, "free_purchased"},
        {"a plan", true, true, false, false, "vip", UserKind::Plan, "vip"},
    };
    TestRoot root;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags live in the shared account, so a value left by the previous case would carry
        // over.
        root->account.setNewUserFlag(c.newUser);
        root->account.setNeverPurchasedFlag(c.neverPurchased);
        std::optional<User> u;
        if (c.user) {
            u = VeskProcess::accountFor(QStringLiteral("tok"), QStringLiteral("7"));
            // A user without a name counts as a guest, even with the type "vip".
            if (!c.signedIn) u->name.reset();
            u->type = QString::fromLatin1(c.type);
        }
        root->account.setCurrentUser(u);
        EXPECT_EQ(root->account.userKind(), c.kind);
        EXPECT_EQ(root->account.userType(), QString::fromLatin1(c.audience));
    }
}

} // namespace
