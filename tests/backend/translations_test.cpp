// Translations fetched from the simulated backend over the local tables.
#include "app/backend/hostrecheck.h"
#include "app/backend/translationsfetch.h"
#include "app/ui/dialogservice.h"
#include "app/shell/approuter.h"
#include "app/foundation/localisationcontroller.h"
#include "app/shell/navdeps.h"
#include "support/backendtest.h"

namespace vesk::test {
namespace {

class TranslationsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        resetHostRecheckHooks();
        startBackend();
        router.setMounted(true);
        hostRecheckHooks().navigator = [this] { return &router; };
        hostRecheckHooks().isSignedIn = [this] { return signedIn; };
        hostRecheckHooks().signOutKeepingDevice = [this] { ++signOuts; };
        l10n = std::make_unique<LocalisationController>(QStringLiteral("en_US"), nullptr);
        ASSERT_TRUE(waitUntil([this] { return l10n->tables().value("en").contains("tray_show") && l10n->tables().contains("zh_hans"); }));
    }
    void TearDown() override {
        for (int id : DialogService::instance().openIds()) DialogService::instance().close(id);
        l10n.reset();
        resetHostRecheckHooks();
        BackendTest::TearDown();
    }
    int fetches() const { return sim->requestCount(QStringLiteral("/api/all/translation")); }

    AppRouter router;
    std::unique_ptr<LocalisationController> l10n;
    bool signedIn = true;
    int signOuts = 0;
};

TEST_F(TranslationsTest, FetchedOncePerLanguageAndLaidOverTheLocalTable) {
    const QString localOther = l10n->tables().value("en").value("tray_quit");
    ASSERT_FALSE(localOther.isEmpty());
    sim->setFixture("translation-en", QJsonObject{{"status", "ok"}, {"data", QJsonObject{{"tray_show", "Shown by the backend"}, {"backend_only", "B"}}}});

    runTask(refreshTranslations(*l10n));
    EXPECT_TRUE(l10n->isReady());
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(l10n->translate("tray_show"), QStringLiteral("Shown by the backend"));
    EXPECT_EQ(l10n->translate("backend_only"), QStringLiteral("B"));
    EXPECT_EQ(l10n->translate("tray_quit"), localOther); // not sent: the local text stays

    runTask(refreshTranslations(*l10n));
    EXPECT_EQ(fetches(), 1);
    runTask(refreshTranslations(*l10n, QStringLiteral("zh_hans")));
    EXPECT_EQ(fetches(), 2);
    EXPECT_TRUE(sim->requests().constLast().target.contains(QStringLiteral("lang=zh_hans")));
    EXPECT_FALSE(api->freshness().inFlight("translation"));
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
        api->clearFetchState();
        signedIn = c.signedIn;
        signOuts = 0;
        sim::Fault fault;
        fault.status = 401;
        fault.body = QByteArray(R"({"reason":"session","message":")") + c.message + "\"}";
        fault.times = 1;
        sim->setFault("/api/all/translation", fault);
        runTask(refreshTranslations(*l10n));
        QCoreApplication::processEvents();
        const QVariantList dialogs = DialogService::instance().dialogs();
        ASSERT_EQ(dialogs.size(), c.signsOut ? 1 : 0);
        if (c.signsOut) {
            EXPECT_EQ(dialogs.constFirst().toMap().value("title").toString(), navTranslate(QStringLiteral("device_logged_out_title")));
            EXPECT_EQ(signOuts, 0); // only once the dialog is closed
            DialogService::instance().close(dialogs.constFirst().toMap().value("id").toInt(), true);
            EXPECT_TRUE(waitUntil([&] { return signOuts == 1; }));
        }
        EXPECT_FALSE(api->freshness().inFlight("translation"));
    }
}

TEST_F(TranslationsTest, ReadyEvenWhenTheBackendCannotBeReached) {
    sim::Fault fault;
    fault.close = true;
    sim->setFault("/api/all/translation", fault);
    LocalisationController fresh(QStringLiteral("en_US"), nullptr);
    runTask(refreshTranslations(fresh));
    EXPECT_TRUE(fresh.isReady());
}

} // namespace
} // namespace vesk::test
