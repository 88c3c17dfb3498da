// Translations fetched from the simulated backend over the local tables.
#include "app/backend/translationsfetch.h"
#include "translatedbackendtest.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vesk::test {
namespace {

// The application's translations and localisation holder; a session the
// backend ends reaches the account through the application's own wiring.
class TranslationsTest : public TranslatedBackendTest {
protected:
    // The steps build on each other: the base class has waited for the built-in tables, the
    // backend is started next, and the account must report ready before a test sets its own user,
    // or start-up could still change who is signed in.
    void SetUp() override {
        TranslatedBackendTest::SetUp();
        startBackend();
        ASSERT_EQ(l10n().language(), QStringLiteral("en"));
        root().router.setMounted(true); // a window shows the pages
        ASSERT_TRUE(waitUntil([this] { return root().account.isReady(); }));
        // Connected only after the account is ready, so that the count covers sign-outs caused by
        // a test and none from start-up.
        QObject::connect(&root().account, &AccountController::signedOut, &root().account, [this] { ++signOuts; });
    }
    // Counts requests for every language together. Tests compare it before and after a refresh to
    // tell a real fetch from one that was skipped.
    int fetches() const { return sim->requestCount(QStringLiteral("/api/all/translation")); }
    LocalisationController &l10n() { return root().l10n; }
    Translations &translations() { return root().translations; }
    FetchFreshness &freshness() { return root().api.freshness(); }
    // The data carries a token id, as for a user whose device is registered. The sign-out test
    // relies on that when it checks that no token delete is sent.
    static User signedInUser() {
        User user;
        user.uid = QStringLiteral("42");
        user.name = QStringLiteral("someone@vesk.test");
        user.token = QStringLiteral("session-token");
        user.data = QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")},
                                {QStringLiteral("token"), QVariantMap{{QStringLiteral("id"), QStringLiteral("device-1")}}}};
        return user;
    }

    int signOuts = 0;
};

TEST_F(TranslationsTest, FetchedOncePerLanguageAndLaidOverTheLocalTable) {
    // Read before the fetch, while the table is purely local, so that the later comparison shows a
    // merge and not a replacement.
    const QString localOther = l10n().tables().value("en").value("tray_quit");
    ASSERT_FALSE(localOther.isEmpty());
    // One key exists locally and is overridden, one is known to the backend alone, and "tray_quit"
    // is left out: the three outcomes of laying one table over another.
    sim->setFixture("translation-en", QJsonObject{{"status", "ok"}, {"data", QJsonObject{{"tray_show", "Shown by the backend"}, {"backend_only", "B"}}}});

    EXPECT_FALSE(l10n().isReady());
    runTask(translations().refresh());
    EXPECT_TRUE(l10n().isReady());
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(l10n().translate("tray_show"), QStringLiteral("Shown by the backend"));
    EXPECT_EQ(l10n().translate("backend_only"), QStringLiteral("B"));
    EXPECT_EQ(l10n().translate("tray_quit"), localOther); // not sent: the local text stays

    // Without an argument the current language, English, is meant. It was fetched above, so the
    // count stays at 1, and only the new language below raises it to 2.
    runTask(translations().refresh());
    EXPECT_EQ(fetches(), 1);
    runTask(translations().refresh(QStringLiteral("zh_hans")));
    EXPECT_EQ(fetches(), 2);
    EXPECT_TRUE(sim->requests().constLast().target.contains(QStringLiteral("lang=zh_hans")));
    EXPECT_FALSE(freshness().inFlight("translation"));
}

// A table with a value that is not text is not taken in, and so not counted
// as fetched: the next switch to that language asks for it again.
TEST_F(TranslationsTest, RejectedTableIsFetchedAgainOnTheNextSwitch) {
    const QString zh = QStringLiteral("zh_hans");
    // The number 5 spoils the whole table: the valid "tray_show" beside it must not be taken over
    // either.
    sim->setFixture("translation-zh_hans", QJsonObject{{"status", "ok"}, {"data", QJsonObject{{"tray_show", "\u663e\u793a"}, {"broken", 5}}}});
    runTask(translations().refresh(zh));
    EXPECT_EQ(fetches(), 1);
    EXPECT_NE(l10n().tables().value(zh).value("tray_show"), QStringLiteral("\u663e\u793a"));
    EXPECT_FALSE(freshness().inFlight("translation"));

    sim->setFixture("translation-zh_hans", QJsonObject{{"status", "ok"}, {"data", QJsonObject{{"tray_show", "\u663e\u793a"}}}});
    runTask(translations().refresh()); // back to English on the way
    // Read after the return to English, because that switch may cost a fetch of its own. The
    // checks below count from here.
    const int english = fetches();
    runTask(translations().refresh(zh));
    EXPECT_EQ(fetches(), english + 1);
    EXPECT_EQ(l10n().tables().value(zh).value("tray_show"), QStringLiteral("\u663e\u793a"));
    // Taken in, it counts as fetched.
    runTask(translations().refresh(zh));
    EXPECT_EQ(fetches(), english + 1);
}

TEST_F(TranslationsTest, InvalidSessionSignsOutAfterTheDialog) {
    struct Case {
        const char *name;
        const char *message;
        bool signedIn;
        bool signsOut;
    } cases[] = {
        {"invalid token while signed in", "invalid token", true, true},
        {"invalid user while signed in", "invalid user", true, true},
        {"other letter case", "Invalid Token", true, false},
        {"nobody signed in", "invalid token", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, what an earlier case left in the fetch state could keep the refresh from
        // asking, and the fault would never be met.
        root().api.clearFetchState();
        root().account.setCurrentUser(c.signedIn ? std::optional<User>(signedInUser()) : std::nullopt);
        ASSERT_EQ(root().account.isSignedIn(), c.signedIn);
        signOuts = 0;
        sim::Fault fault;
        fault.status = 401;
        // The message is spliced into the JSON body, and it alone decides between the cases:
        // "Invalid Token" brings no dialog, so the match is by exact letter case.
        fault.body = QByteArray(R"({"reason":"session","message":")") + c.message + "\"}";
        fault.times = 1;
        sim->setFault("/api/all/translation", fault);
        runTask(translations().refresh());
        // Lets queued handling run first, so that finding no dialog means none was asked for, not
        // that it had yet to open.
        QCoreApplication::processEvents();
        const QVariantList dialogs = root().dialogs.dialogs();
        ASSERT_EQ(dialogs.size(), c.signsOut ? 1 : 0);
        if (c.signsOut) {
            EXPECT_EQ(dialogs.constFirst().toMap().value("title").toString(), text(QStringLiteral("device_logged_out_title")));
            EXPECT_EQ(signOuts, 0); // only once the dialog is closed
            EXPECT_TRUE(root().account.isSignedIn());
            root().dialogs.close(dialogs.constFirst().toMap().value("id").toInt(), true);
            EXPECT_TRUE(waitUntil([&] { return signOuts == 1; }));
            EXPECT_FALSE(root().account.isSignedIn());
            // The device stays registered: no token delete went out.
            runTask(root().api.sendGetRequest(QStringLiteral("/light/link"), GetOptions{.rawBody = true}));
            // The request awaited just above gives a delete started by the sign-out time to
            // arrive, so zero is not merely an early look.
            EXPECT_EQ(sim->receivedCount(QStringLiteral("/api/app/user/token/delete")), 0);
        }
        EXPECT_FALSE(freshness().inFlight("translation"));
    }
}

TEST_F(TranslationsTest, ReadyEvenWhenTheBackendCannotBeReached) {
    sim::Fault fault;
    // The connection is dropped without any HTTP answer, unlike the 401 above, which still carries
    // a status and a body.
    fault.close = true;
    sim->setFault("/api/all/translation", fault);
    CompositionRoot &r = root();
    // A holder of its own, not yet ready, shows that the failed refresh itself is what makes it
    // ready.
    LocalisationController fresh(r.prefs, r.analytics, r.context, r.errors, QStringLiteral("en_US"));
    Translations fetching(r.api, fresh, r.errors);
    EXPECT_FALSE(fresh.isReady());
    runTask(fetching.refresh());
    EXPECT_TRUE(fresh.isReady());
}

} // namespace
} // namespace vesk::test
