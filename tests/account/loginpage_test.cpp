#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountevents.h"
#include "app/account/loginpage.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/ownedpause.h"
#include "app/foundation/securevaluestore.h"
#include "platform/filesecurestorage.h"
#include "platform/memorysecurestorage.h"
#include "support/recordingaccessloader.h"
#include "support/recordingadoverlay.h"

#include <QTemporaryDir>

using namespace vesk;

namespace {

// The login page's state over the root's services against the simulated
// backend, with the secure store a case asks for. No window: the pages it
// would open stay closed, the dialogs are listed by the dialog service.
class LoginPageTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startReadyBackend();
    }
    LoginDeps deps(SecureValueStore &store) {
        CompositionRoot &r = root();
        return LoginDeps{r.api, r.config, r.prefs, store, r.analytics, r.account, r.dialogs, r.navigator, r.l10n, r.errors, r.brand,
                         accesses, ads, events};
    }
    // Once the remembered credentials are in, the form's values are the test's.
    void fill(LoginPageState &page, const QString &identifier, const QString &password) {
        ASSERT_TRUE(test::waitUntil([&] { return !page.initialFocus().isEmpty(); }));
        page.setIdentifier(identifier);
        // Typing over a remembered password starts a new one with the first key.
        if (page.prefilled() && !password.isEmpty()) page.passwordKey(password.left(1), false, false);
        page.editPassword(password);
    }
    int dispatched(const QString &cmd) {
        int n = 0;
        for (const auto &r : sim->requests())
            n += r.target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=") + cmd + QLatin1Char('&'));
        return n;
    }
    QTemporaryDir dir;
    // What a sign-in sets going above the account, kept from the root's features.
    test::RecordingAccessLoader accesses;
    test::RecordingAdOverlay ads;
    AccountEvents events;
};

TEST_F(LoginPageTest, ThePasswordIsRememberedInAKeychainOnlyNeverInAPlainFile) {
    struct Case {
        const char *what;
        bool plainFile;
        bool remembered;
    } cases[] = {{"keychain", false, true}, {"plain file", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QString::fromUtf8(c.what));
        SecureValueStore store(root().settings.appKey(), [&](const QString &account) -> std::shared_ptr<SecureStorage> {
            if (c.plainFile) return std::make_shared<FileSecureStorage>(account, folder);
            return std::make_shared<MemorySecureStorage>(account);
        });
        store.openFor(QStringLiteral("vesk"));
        test::runTask(store.write(QStringLiteral("password"), QStringLiteral("old")));
        LoginPageState page(deps(store), {});
        fill(page, QStringLiteral(" vip@example.com "), QStringLiteral("vip-pass-1"));
        page.submitLogin();
        ASSERT_TRUE(test::waitUntil([&] { return !page.loading(); }));
        EXPECT_TRUE(root().account.isSignedIn());
        EXPECT_EQ(test::runTask(store.read(QStringLiteral("username"))), QStringLiteral("vip@example.com"));
        const std::optional<QString> kept = test::runTask(store.read(QStringLiteral("password")));
        if (c.remembered) EXPECT_EQ(kept, QStringLiteral("vip-pass-1"));
        else EXPECT_FALSE(kept.has_value());
        test::runTask(root().account.signOut(true));
    }
}

// The orders load before the page lets go; the overlay shows, then the node
// list is asked for, both once.
TEST_F(LoginPageTest, ASignInAwaitsTheOrdersThenShowsTheOverlayThenAsksForTheNodeList) {
    QStringList seen;
    QObject::connect(&events, &AccountEvents::nodeListDue, [&] {
        seen << QStringLiteral("nodes after %1 load(s) and %2 overlay(s)").arg(accesses.tokens.size()).arg(ads.regions.size());
    });
    LoginPageState page(deps(root().secure), {});
    fill(page, QStringLiteral("vip@example.com"), QStringLiteral("vip-pass-1"));
    page.submitLogin();
    ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty(); }));
    ASSERT_TRUE(root().account.current().has_value());
    EXPECT_EQ(accesses.tokens, QStringList{root().account.current()->token});
    EXPECT_EQ(ads.regions, QStringList{QStringLiteral("login")});
    EXPECT_EQ(seen, QStringList{QStringLiteral("nodes after 1 load(s) and 1 overlay(s)")});
}

TEST_F(LoginPageTest, ASubmitWhileAnotherAccountOperationRunsIsRefusedVisibly) {
    LoginPageState page(deps(root().secure), {});
    fill(page, QStringLiteral("vip@example.com"), QStringLiteral("vip-pass-1"));
    // Another sign-in holds the account holder while this page submits.
    sim::Fault slow;
    slow.delayMs = 3000;
    slow.times = 1;
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=signin"), slow);
    auto other = root().account.accountSignIn(QStringLiteral("free@example.com"), QStringLiteral("free-pass-1"));
    page.submitLogin();
    page.submitLogin(); // a second press while loading is not sent
    ASSERT_TRUE(test::waitUntil([&] { return !page.loading(); }));
    EXPECT_EQ(dispatched(QStringLiteral("catuser")), 1);
    bool refused = false;
    for (const QVariant &d : root().dialogs.dialogs())
        refused = refused || d.toMap().value(QStringLiteral("title")).toString() == root().l10n.translate(QStringLiteral("login_failed"));
    EXPECT_TRUE(refused);
    test::runTask(std::move(other));
}

TEST_F(LoginPageTest, APrefilledPasswordIsReplacedByATypedKeyAndEmptiedByOtherEdits) {
    test::runTask(root().secure.write(QStringLiteral("username"), QStringLiteral("vip@example.com")));
    test::runTask(root().secure.write(QStringLiteral("password"), QStringLiteral("saved")));
    struct Case {
        const char *what;
        std::function<void(LoginPageState &)> edit;
        const char *expected;
    } cases[] = {
        {"printable key", [](LoginPageState &p) { EXPECT_TRUE(p.passwordKey(QStringLiteral("x"), false, false)); }, "x"},
        {"backspace", [](LoginPageState &p) { EXPECT_TRUE(p.passwordKey(QStringLiteral("\b"), false, false)); }, ""},
        {"paste", [](LoginPageState &p) { p.editPassword(QStringLiteral("savedmore")); }, ""},
        {"enter keeps it", [](LoginPageState &p) { EXPECT_FALSE(p.passwordKey(QStringLiteral("\r"), true, false)); }, "saved"},
        {"delete", [](LoginPageState &p) { EXPECT_TRUE(p.passwordKey(QStringLiteral("\x7f"), false, false)); }, ""},
        // Control keys that edit nothing leave the remembered password to the field.
        {"escape keeps it", [](LoginPageState &p) { EXPECT_FALSE(p.passwordKey(QStringLiteral("\x1b"), false, false)); }, "saved"},
        {"ctrl+a keeps it", [](LoginPageState &p) { EXPECT_FALSE(p.passwordKey(QStringLiteral("\x01"), false, false)); }, "saved"},
        {"ctrl+c keeps it", [](LoginPageState &p) { EXPECT_FALSE(p.passwordKey(QStringLiteral("\x03"), false, false)); }, "saved"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LoginPageState page(deps(root().secure), {});
        ASSERT_TRUE(test::waitUntil([&] { return page.prefilled(); }));
        EXPECT_EQ(page.identifier(), QStringLiteral("vip@example.com"));
        EXPECT_EQ(page.initialFocus(), QStringLiteral("login"));
        page.toggleShowPassword(); // disabled while prefilled
        EXPECT_FALSE(page.showPassword());
        c.edit(page);
        EXPECT_EQ(page.password(), QString::fromUtf8(c.expected));
        EXPECT_EQ(page.prefilled(), page.password() == QLatin1String("saved"));
    }
}

// A keychain that answers slowly, as one under load does.
class SlowSecureStorage : public MemorySecureStorage {
public:
    using MemorySecureStorage::MemorySecureStorage;
    QCoro::Task<std::optional<QString>> read(const QString &key) override {
        const QString copy = key;
        co_await pauseFor(m_owner, std::chrono::milliseconds(100));
        co_return co_await MemorySecureStorage::read(copy);
    }

private:
    QObject m_owner;
};

TEST_F(LoginPageTest, WhatIsTypedBeforeTheRememberedCredentialsArriveStays) {
    // A first sign-in on this machine: the reads land after the user has
    // typed, and find nothing to remember.
    SecureValueStore store(root().settings.appKey(), [](const QString &account) -> std::shared_ptr<SecureStorage> {
        return std::make_shared<SlowSecureStorage>(account);
    });
    store.openFor(QStringLiteral("vesk"));
    LoginPageState page(deps(store), {});
    page.setIdentifier(QStringLiteral("full@example.com"));
    page.editPassword(QStringLiteral("typed-pass"));
    ASSERT_TRUE(test::waitUntil([&] { return !page.initialFocus().isEmpty(); }));
    EXPECT_EQ(page.identifier(), QStringLiteral("full@example.com"));
    EXPECT_EQ(page.password(), QStringLiteral("typed-pass"));
    EXPECT_FALSE(page.prefilled());
}

} // namespace
