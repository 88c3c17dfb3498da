// The store end to end: presets of a store link, the checkout through the
// payment method dialog, the browser and QR code payments, the pending page
// polling until the backend marks the order paid, and a refused checkout.
// The browser is the client's recording URL launcher.
#include "homefixture.h"

#include <QProcess>

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

// Takes the client from a store link through the method dialog to the payment pages and compares
// three records: the client's own state, the requests the backend logged and the addresses handed
// to the browser. A test sets the backend's checkout terms, launches the client, then calls
// payWith(), whose last click sends the order. From there the route tells the outcome:
// "paymentPending" while an order is awaited, "paymentStatus" once it is decided, or "store" when
// there is nothing to wait for. Commands return before their effects show, so nearly every step is
// followed by a poll.
const QString kWebPay = QStringLiteral("/light/spy/pay/v2?");

class StoreE2e : public HomeE2e {
protected:
    // The client is given this path through its environment and openedUrls() reads it back, so
    // both sides have to use this one function.
    QString urlLog() const { return home.filePath(QStringLiteral("opened-urls.jsonl")); }
    // The user and node are stored before the launch because the client reads them as it starts.
    // The token "tok-free" reappears in the checkout requests.
    void launchSignedIn() {
        storeUser(QStringLiteral("tok-free"), QStringLiteral("101"));
        storeNode(false);
        launch({{QStringLiteral("VESK_TEST_URL_LOG"), urlLog()}});
    }
    // No file means that nothing has been opened yet and gives an empty list, so the result can be
    // polled as well as checked for emptiness.
    QStringList openedUrls() const {
        QStringList out;
        QFile f(urlLog());
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object().value("url").toString();
        return out;
    }
    // Alipay answered with a QR code payment on port 8443, expiring after
    // the given minutes.
    void useQrCodeCheckout(int expire) {
        backend.setFixture(QStringLiteral("checkout"),
                           QJsonObject{{"qrcode_methods", QJsonArray{"alipay"}},
                                       {"expire", expire},
                                       {"usdt_cny_cents", 720},
                                       {"usdt_address", "TSimVeskWalletAddress0000000000000"},
                                       {"payurl", "https://pay.x:8443/checkout/"}});
    }
    // The backend's checkout answer leaves this field out.
    void omitFromCheckout(const QString &field) {
        // Changes a copy of the current terms and writes it back, which keeps the other fields.
        // The "omit" list is replaced, not extended: of two calls, the last one counts.
        QJsonObject terms = backend.fixtureObject(QStringLiteral("checkout"));
        terms.insert(QStringLiteral("omit"), QJsonArray{field});
        backend.setFixture(QStringLiteral("checkout"), terms);
    }
    QJsonObject store() { return value({{"cmd", "store"}}).toObject(); }
    QJsonObject route() { return value({{"cmd", "route"}}).toObject(); }
    // The home page's route has no name of its own.
    QString routeName() {
        // A missing name also reads as "home", so checks that need more certainty look at the
        // route's stack or arguments too.
        const QString name = route().value("name").toString();
        return name.isEmpty() || name == QLatin1String("/") ? QStringLiteral("home") : name;
    }
    // The reply is ignored; callers wait for the route or the store's state instead.
    void go(const QString &location) { send({{"cmd", "go"}, {"location", location}}); }
    bool waitRoute(const QString &name, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        return test::waitUntil([&] { return routeName() == name; }, bound);
    }
    // An item can be visible and still be faded out, so both flags are needed. An item that is not
    // found has neither and counts as not shown.
    bool shown(const QString &name) {
        const QJsonObject found = value({{"cmd", "find"}, {"objectName", name}}).toObject();
        return found.value("visible").toBool() && found.value("opaque").toBool();
    }
    QString itemText(const QString &name) { return value({{"cmd", "find"}, {"objectName", name}}).toObject().value("text").toString(); }
    // Opens the store with a plan selected, then the method dialog, picks
    // the method and pays.
    void payWith(const QString &storeLink, const QString &method) {
        // Each step waits for the one before it: a plan is selected once the price list has
        // loaded, and the checkout button and method tiles appear in their own time. A failed
        // ASSERT leaves this function but not the calling test.
        go(storeLink);
        ASSERT_TRUE(waitRoute(QStringLiteral("store")));
        ASSERT_TRUE(test::waitUntil([&] { return !store().value("selectedPid").toString().isEmpty(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("checkoutButton")); }));
        ASSERT_TRUE(click(QStringLiteral("checkoutButton")));
        // The tile's object name ends in the method, for example "paymentMethodArea_alipay".
        const QString tile = QStringLiteral("paymentMethodArea_") + method;
        ASSERT_TRUE(test::waitUntil([&] { return shown(tile); }));
        ASSERT_TRUE(click(tile));
        ASSERT_TRUE(click(QStringLiteral("paymentMethodPay")));
    }
    bool signedIn() { return value({{"cmd", "account"}}).toObject().value("signedIn").toBool(); }
    // Signs in from the login page, typed and pressed as a user does; the
    // login page closes back to the page that opened it.
    void signInFromLoginPage(const QString &identifier, const QString &password) {
        value({{"cmd", "openRoute"}, {"route", "login"}});
        ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("loginButton")); }));
        send({{"cmd", "type"}, {"objectName", "identifierField"}, {"text", identifier}});
        send({{"cmd", "type"}, {"objectName", "passwordField"}, {"text", password}});
        ASSERT_TRUE(click(QStringLiteral("loginButton")));
        ASSERT_TRUE(test::waitUntil([&] { return routeName() != QLatin1String("login"); }, std::chrono::seconds(20)));
        // Leaving the login page is not proof of a sign-in, so the account is asked as well.
        ASSERT_TRUE(signedIn());
    }
    // Compares the start of the whole target, path and query together, so a prefix can also fix
    // the first parameters and their order.
    QList<sim::LoggedRequest> requestsTo(const QString &prefix) {
        QList<sim::LoggedRequest> out;
        for (const auto &r : backend.requests())
            if (r.target.startsWith(prefix)) out << r;
        return out;
    }
    // Reads the code from a picture of the window with the external program zbarimg, which must be
    // installed. A failed grab, a missing program or a picture without a code all give an empty
    // string.
    QString decodeWindowQrCode() {
        const QString path = home.filePath(QStringLiteral("pending.png"));
        // Removes an earlier picture, so that an old one can never be decoded in place of the new.
        QFile::remove(path);
        if (!send({{"cmd", "grab"}, {"path", path}}).value("ok").toBool()) return {};
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
        if (!zbar.waitForFinished(20000)) return {};
        return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    }
};

TEST_F(StoreE2e, AStoreLinkPresetsTabPlanAndDevicesClampedToTheExtraDevices) {
    launchSignedIn();
    struct Case {
        const char *link;
        int devices;
    } cases[] = {
        {"/store?type=vip&pid=12&devices=5", 5},
        {"/store?type=vip&pid=12&devices=50", 22},
        {"/store?type=vip&pid=12&devices=1", 2},
    };
    // Three requests for the same plan: 5 is within its range and stays, 50 is cut to the upper
    // limit of 22, and 1 is raised to the plan's own 2.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        // Goes home between the cases so that each link opens the store afresh, instead of meeting
        // a page that already has plan 12 selected.
        go(QStringLiteral("/home"));
        ASSERT_TRUE(waitRoute(QStringLiteral("home")));
        go(QLatin1String(c.link));
        ASSERT_TRUE(test::waitUntil([&] { return store().value("selectedPid").toString() == QLatin1String("12"); }, std::chrono::seconds(20)))
            << QJsonDocument(store()).toJson().toStdString() << QJsonDocument(route()).toJson().toStdString();
        const QJsonObject s = store();
        EXPECT_EQ(s.value("tab").toInt(), 1);
        EXPECT_EQ(s.value("deviceCount").toInt(), c.devices);
        // The count is checked twice, in the store's state above and in the label here, which may
        // follow a little later.
        EXPECT_TRUE(test::waitUntil([&] { return itemText(QStringLiteral("deviceCount")) == QString::number(c.devices); }));
    }
    // At the plan's own count the minus button is off; the plus one is on.
    EXPECT_FALSE(value({{"cmd", "find"}, {"objectName", "deviceMinus"}}).toObject().value("enabled").toBool());
    // The button checks rely on the order of the cases: the last one leaves the count at 2, the
    // lower end of the range.
    EXPECT_TRUE(value({{"cmd", "find"}, {"objectName", "devicePlus"}}).toObject().value("enabled").toBool());
}

TEST_F(StoreE2e, ABrowserCheckoutSendsTheExtraDevicesAndOpensThePayPage) {
    launchSignedIn();
    go(QStringLiteral("/store?pid=7&devices=3"));
    ASSERT_TRUE(test::waitUntil([&] { return store().value("deviceCount").toInt() == 3; }, std::chrono::seconds(20)));
    // Three devices at 19.90 each make 59.70; the search for "59.7" accepts the text with or
    // without the final zero.
    EXPECT_TRUE(test::waitUntil([&] { return itemText(QStringLiteral("checkoutTotal")).contains(QLatin1String("59.7")); }));
    EXPECT_EQ(store().value("tab").toInt(), 0);
    // Drops the requests of the launch and of the first store visit, so the first pay request
    // found below belongs to this checkout.
    backend.clearRequests();
    payWith(QStringLiteral("/store?pid=7&devices=3"), QStringLiteral("creditcard"));
    ASSERT_TRUE(test::waitUntil([&] { return !requestsTo(kWebPay).isEmpty(); }));
    // The "link" parameter carries the devices beyond the plan's own: 3 chosen less 1 included
    // gives 2. The closing "&" makes sure that the token matches in full.
    EXPECT_TRUE(requestsTo(kWebPay).first().target.startsWith(
        QStringLiteral("/light/spy/pay/v2?pid=7&currency=&method=creditcard&link=2&token=tok-free&")))
        << requestsTo(kWebPay).first().target.toStdString();
    ASSERT_TRUE(waitRoute(QStringLiteral("paymentPending")));
    ASSERT_TRUE(test::waitUntil([&] { return !openedUrls().isEmpty(); }));
    EXPECT_TRUE(openedUrls().first().startsWith(QLatin1String("https://pay.vesk.test/checkout/")));
    EXPECT_FALSE(analyticsEvents(QStringLiteral("begin_checkout")).isEmpty());
    EXPECT_FALSE(analyticsEvents(QStringLiteral("payment_selected")).isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("paymentPendingText")); }));
    // The store must be free again even though the order is still pending.
    EXPECT_FALSE(store().value("checkoutBusy").toBool());
}

TEST_F(StoreE2e, AQrCodePaymentWaitsOnThePendingPageUntilTheOrderIsPaid) {
    useQrCodeCheckout(30);
    launchSignedIn();
    payWith(QStringLiteral("/store?pid=7"), QStringLiteral("alipay"));
    ASSERT_TRUE(waitRoute(QStringLiteral("paymentPending"))) << QJsonDocument(route()).toJson().toStdString()
                                                              << QJsonDocument(dialogs()).toJson().toStdString();
    // The backend made up this id, so it is read from the page's arguments and used below to check
    // the code and to mark the order paid.
    const QString oid = route().value("args").toObject().value("oid").toString();
    ASSERT_FALSE(oid.isEmpty()) << QJsonDocument(route()).toJson().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !analyticsEvents(QStringLiteral("payment_link")).isEmpty(); }));
    // Analytics get the scheme, host and port alone; the path, which would carry the order id, is
    // left out.
    EXPECT_EQ(analyticsEvents(QStringLiteral("payment_link")).first().value("params").toObject().value("url").toString(),
              QStringLiteral("https://pay.x:8443"));
    // A code payment is made on another device, so no browser may have been opened.
    EXPECT_TRUE(openedUrls().isEmpty());
    // The code has to be on screen before the window is grabbed, or there would be nothing to
    // decode.
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("paymentQrCode")); }));
    EXPECT_TRUE(shown(QStringLiteral("paymentRemaining")));
    EXPECT_EQ(decodeWindowQrCode(), QStringLiteral("https://pay.x:8443/checkout/") + oid);

    // Cleared before the order is paid, so the status request looked for below can only be one
    // sent after this point.
    backend.clearRequests();
    ASSERT_TRUE(backend.markOrderPaid(oid));
    ASSERT_TRUE(waitRoute(QStringLiteral("paymentStatus"), std::chrono::seconds(30)));
    EXPECT_EQ(route().value("args").toObject().value("status").toString(), QStringLiteral("success"));
    // The result takes the place of the pending page instead of lying on top of it, so going back
    // cannot return to a finished wait.
    EXPECT_FALSE(route().value("stack").toArray().contains(QStringLiteral("paymentPending")));
    // After a payment the client asks for the account's status again.
    EXPECT_TRUE(test::waitUntil([&] { return !requestsTo(QStringLiteral("/light/dispatch/v2?cmd=status")).isEmpty(); }));
    EXPECT_FALSE(analyticsEvents(QStringLiteral("payment_success")).isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return itemText(QStringLiteral("paymentResultMessage")) == text("payment_success_msg"); }));
    EXPECT_FALSE(shown(QStringLiteral("paymentResultInquiry")));

    ASSERT_TRUE(click(QStringLiteral("paymentResultBack")));
    ASSERT_TRUE(waitRoute(QStringLiteral("home")));
    // One entry is left: neither the store nor a payment page remains under home.
    EXPECT_EQ(route().value("stack").toArray().size(), 1);
}

TEST_F(StoreE2e, AnExpiredPaymentGivesWayToTheNotReceivedResultAndItsInquiry) {
    // An expiry of one minute leaves no time: the first tick gives up.
    useQrCodeCheckout(1);
    launchSignedIn();
    payWith(QStringLiteral("/store?pid=7"), QStringLiteral("alipay"));
    // Waits straight for the result, because the pending page may be gone again before a poll
    // could see it.
    ASSERT_TRUE(waitRoute(QStringLiteral("paymentStatus"))) << QJsonDocument(route()).toJson().toStdString();
    const QJsonObject args = route().value("args").toObject();
    EXPECT_EQ(args.value("status").toString(), QStringLiteral("not_receive"));
    const QString link = args.value("link").toString();
    // The link is checked up to the start of the order id; the rest differs from order to order.
    EXPECT_TRUE(link.startsWith(QLatin1String("https://www.vesk.test/inquiry?oid=sim-"))) << link.toStdString();
    EXPECT_FALSE(route().value("stack").toArray().contains(QStringLiteral("paymentPending")));
    EXPECT_FALSE(analyticsEvents(QStringLiteral("payment_not_receive")).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("paymentResultInquiry")); }));
    ASSERT_TRUE(click(QStringLiteral("paymentResultInquiry")));
    ASSERT_TRUE(test::waitUntil([&] { return openedUrls().contains(link); }));
}

TEST_F(StoreE2e, ABusyGatewayShowsTheCheckoutFailureAndReleasesBusy) {
    launchSignedIn();
    // Set after the launch and before the checkout, so it is in place for the one pay request this
    // test makes.
    backend.setReason(QStringLiteral("/light/spy/pay/v2"), QStringLiteral("system busy"), 1);
    payWith(QStringLiteral("/store?pid=7"), QStringLiteral("creditcard"));
    ASSERT_TRUE(test::waitUntil([&] {
        // Both conditions use one copy of the list. Asking twice could find a dialog the first
        // time and an empty list the second.
        const QJsonArray open = dialogs();
        return !open.isEmpty() && open.last().toObject().value("title").toString() == text("checkout_failed");
    }));
    const QJsonObject dialog = dialogs().last().toObject();
    EXPECT_EQ(dialog.value("messages").toArray().first().toString(), text("payment_gateway_busy"));
    EXPECT_EQ(dialogs().size(), 1); // the loading dialog is gone
    const QJsonObject s = store();
    // A flag left set would keep the store blocked after the dialog is closed, so both are
    // checked.
    EXPECT_FALSE(s.value("busy").toBool());
    EXPECT_FALSE(s.value("checkoutBusy").toBool());
    EXPECT_EQ(routeName(), QStringLiteral("store"));
    EXPECT_TRUE(openedUrls().isEmpty());
}

TEST_F(StoreE2e, PaymentPagesFromALinkTakeNothingFromIt) {
    launchSignedIn();
    // The link brings a complete made-up payment: address, mode and amount. This client has not
    // checked out that order, so the page has nothing to wait for and goes to the result.
    go(QStringLiteral("/paymentPending?oid=sim-o1&payurl=https://evil.test/pay&mode=qrcode&amount=5"));
    ASSERT_TRUE(waitRoute(QStringLiteral("paymentStatus")));
    const QJsonObject args = route().value("args").toObject();
    EXPECT_EQ(args.value("status").toString(), QStringLiteral("not_receive"));
    // The order the link named is all the inquiry learns.
    EXPECT_EQ(args.value("link").toString(), QStringLiteral("https://www.vesk.test/inquiry?oid=sim-o1"));
    EXPECT_TRUE(test::waitUntil([&] { return itemText(QStringLiteral("paymentResultMessage")) == text("payment_not_receive_msg"); }));
    EXPECT_FALSE(route().value("stack").toArray().contains(QStringLiteral("paymentPending")));
    // Exactly one event: the change from the pending page to the result must not report the
    // outcome twice.
    EXPECT_EQ(analyticsEvents(QStringLiteral("payment_not_receive")).size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("paymentResultInquiry")); }));
    ASSERT_TRUE(click(QStringLiteral("paymentResultInquiry")));
    // Waiting for the inquiry to open first means that the check below looks at a list that is
    // known to be filled.
    ASSERT_TRUE(test::waitUntil([&] { return openedUrls().contains(QStringLiteral("https://www.vesk.test/inquiry?oid=sim-o1")); }));
    EXPECT_TRUE(openedUrls().filter(QStringLiteral("evil.test")).isEmpty());
    vesk.quit();
}

// The backend's answer leaves the method out: the page still shows how to
// pay with USDT, the amount, the address and its copy action.
TEST_F(StoreE2e, AUsdtCheckoutAnsweredWithoutItsMethodStillShowsTheAmountAndAddress) {
    // The method is left out of the answer, so the page has to rely on the one chosen in the
    // dialog.
    omitFromCheckout(QStringLiteral("method"));
    launchSignedIn();
    payWith(QStringLiteral("/store?pid=7"), QStringLiteral("usdt"));
    ASSERT_TRUE(waitRoute(QStringLiteral("paymentPending"))) << QJsonDocument(route()).toJson().toStdString();
    // The amount is cut after six decimals, not rounded: 19.90 / 7.20 is 2.7638888..., which gives
    // 2.763888 where rounding would give 2.763889.
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("paymentAmount")); }));
    EXPECT_EQ(itemText(QStringLiteral("pageTitle")), text("payment_usdt_pending_title"));
    // 19.90 at 7.20 a coin.
    EXPECT_EQ(itemText(QStringLiteral("paymentAmount")), QStringLiteral("2.763888"));
    EXPECT_TRUE(shown(QStringLiteral("paymentAddress")));
    EXPECT_EQ(itemText(QStringLiteral("paymentAddress")), QStringLiteral("TSimVeskWalletAddress0000000000000"));
    ASSERT_TRUE(click(QStringLiteral("paymentAddressCopy")));
    EXPECT_TRUE(test::waitUntil([&] { return value({{"cmd", "clipboard"}}).toString() == QLatin1String("TSimVeskWalletAddress0000000000000"); }));
    EXPECT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("paymentSnackText")); }));
    // This launch registered the device once, signed (the backend refuses
    // an unsigned one).
    const QList<sim::LoggedRequest> registrations = requestsTo(QStringLiteral("/api/v2/device/register"));
    // The request log is not cleared in this test, so the count covers the whole run from launch
    // on.
    ASSERT_EQ(registrations.size(), 1);
    EXPECT_EQ(registrations.first().status, 200);
    vesk.quit();
}

// A checkout answered without an order id has nothing to wait for: the
// pending page closes and the store is back.
TEST_F(StoreE2e, ACheckoutAnsweredWithoutAnOrderIdReturnsToTheStore) {
    omitFromCheckout(QStringLiteral("oid"));
    launchSignedIn();
    payWith(QStringLiteral("/store?pid=7"), QStringLiteral("creditcard"));
    ASSERT_TRUE(test::waitUntil([&] { return !requestsTo(kWebPay).isEmpty(); }));
    // This wait has to come before the one for the store: the store was also the route before
    // paying, so waiting for it at once could succeed before the checkout had done anything.
    ASSERT_TRUE(test::waitUntil([&] { return openedUrls().size() == 1; })); // the browser still got the pay page
    ASSERT_TRUE(waitRoute(QStringLiteral("store")));
    // It stays there: no result page follows.
    EXPECT_FALSE(test::waitUntil([&] { return routeName() != QLatin1String("store"); }, std::chrono::seconds(2)));
    EXPECT_FALSE(route().value("stack").toArray().contains(QStringLiteral("paymentPending")));
    EXPECT_TRUE(analyticsEvents(QStringLiteral("payment_not_receive")).isEmpty());
    vesk.quit();
}

// An order belongs to the account that checked it out: signed out and in as
// another account, a link naming that order shows none of it.
TEST_F(StoreE2e, AfterASignOutTheLastAccountsOrderShowsNoneOfItsPayment) {
    launchSignedIn();
    payWith(QStringLiteral("/store?pid=7"), QStringLiteral("usdt"));
    ASSERT_TRUE(waitRoute(QStringLiteral("paymentPending"))) << QJsonDocument(route()).toJson().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("paymentAmount")); }));
    // Kept from the first account and used again after the change of account.
    const QString oid = route().value("args").toObject().value("oid").toString();
    ASSERT_FALSE(oid.isEmpty());

    go(QStringLiteral("/menu"));
    ASSERT_TRUE(waitRoute(QStringLiteral("menu")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("menuSignInEntry")); }));
    // For a signed-in user this entry signs out, which the next line confirms by waiting until no
    // user is left.
    ASSERT_TRUE(click(QStringLiteral("menuSignInEntry")));
    ASSERT_TRUE(test::waitUntil([&] { return !value({{"cmd", "account"}}).toObject().value("hasUser").toBool(); }));
    // A different account in the same running client, so anything still held in memory from the
    // first one would show up below.
    signInFromLoginPage(QStringLiteral("vip@example.com"), QStringLiteral("vip-pass-1"));

    go(QStringLiteral("/paymentPending?oid=") + oid);
    // Not a payment of this account: nothing to wait for, so not received.
    ASSERT_TRUE(waitRoute(QStringLiteral("paymentStatus"))) << QJsonDocument(route()).toJson().toStdString();
    EXPECT_EQ(route().value("args").toObject().value("status").toString(), QStringLiteral("not_receive"));
    EXPECT_FALSE(route().value("stack").toArray().contains(QStringLiteral("paymentPending")));
    // Neither the amount nor the address of the first account's order may appear.
    EXPECT_FALSE(shown(QStringLiteral("paymentAmount")));
    EXPECT_FALSE(shown(QStringLiteral("paymentAddress")));
    vesk.quit();
}

// Pulled by hand: a short pull only scrolls; one far past the top loads the
// price list again, and the note of its outcome shows above the cards for a
// moment.
TEST_F(StoreE2e, PullingThePlansFarPastTheirTopReloadsThemAndSaysSo) {
    launchSignedIn();
    go(QStringLiteral("/store"));
    ASSERT_TRUE(waitRoute(QStringLiteral("store")));
    const QString cards = QStringLiteral("planListRegularCards");
    const QString note = QStringLiteral("planListRegularRefreshHeader");
    // The cards have to be there with plans in them before they can be pulled.
    ASSERT_TRUE(test::waitUntil([&] { return shown(cards) && store().value("plans").toInt() > 0; },
                                std::chrono::seconds(20)))
        << QJsonDocument(store()).toJson().toStdString();
    // One complete drag: press on the cards, move by the given distance and release. The && stops
    // at the first command that fails, and the caller's ASSERT reports it.
    const auto pull = [&](int by) {
        return send({{"cmd", "press"}, {"objectName", cards}}).value("ok").toBool() &&
               send({{"cmd", "move"}, {"dy", by}}).value("ok").toBool() && send({{"cmd", "release"}}).value("ok").toBool();
    };

    ASSERT_TRUE(pull(40));
    // The poll is expected to run out: 40 is too short to reload, so no note may appear within two
    // seconds.
    EXPECT_FALSE(test::waitUntil([&] { return shown(note); }, std::chrono::seconds(2)));

    // The distance that triggers a reload lies somewhere between 40 and 240; the test does not fix
    // it more closely.
    ASSERT_TRUE(pull(240));
    ASSERT_TRUE(test::waitUntil([&] { return shown(note); }, std::chrono::seconds(5)));
    EXPECT_EQ(itemText(note), text("plan_update_success"));
    EXPECT_TRUE(test::waitUntil([&] { return !shown(note); }, std::chrono::seconds(5)));
}

TEST_F(StoreE2e, SignedOutCheckoutShowsTheAccountPromptAndSendsNothing) {
    // Launches without a stored user, but with the log of opened addresses set as in
    // launchSignedIn().
    launch({{QStringLiteral("VESK_TEST_URL_LOG"), urlLog()}});
    backend.clearRequests();
    // The whole path through the method dialog works without an account; the prompt comes after
    // the pay button is pressed.
    payWith(QStringLiteral("/store?pid=7"), QStringLiteral("creditcard"));
    ASSERT_TRUE(test::waitUntil([&] {
        const QJsonArray open = dialogs();
        return !open.isEmpty() && open.last().toObject().value("title").toString() == text("account_required_title");
    }));
    EXPECT_TRUE(requestsTo(kWebPay).isEmpty());
    // The prompt must not leave the store marked busy, since no checkout is under way.
    EXPECT_FALSE(store().value("busy").toBool());
}

} // namespace
