#pragma once
#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/store/planscontroller.h"
#include "app/store/storepurchases.h"

#include <QDateTime>
#include <QJsonArray>

namespace vesk::test {

// A build sold through the store, over the scripted store and the simulated
// backend: a signed-in user, a window that shows dialogs, and a price list
// whose plans name store products ("vip.month" for the VIP plan 12 and the
// regular plan 7, "reg.month" for plan 7; plan 8 names one nobody sells).
class StoreFixture : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        root().context.setAppStoreMode(true);
        world->store->available = true;
        world->store->products = {product("vip.month", "VIP Monthly", "US$", "USD", "19.99"),
                                  product("reg.month", "", "$", "USD", "4.99")};
        startBackend();
        QJsonObject prices = sim->fixtureObject(QStringLiteral("prices"));
        QJsonArray list;
        for (const QJsonValue &v : prices.value(QStringLiteral("prices")).toArray()) {
            QJsonObject plan = v.toObject();
            const QString pid = plan.value(QStringLiteral("pid")).toVariant().toString();
            if (pid == QLatin1String("12")) plan.insert(QStringLiteral("desc"), R"({"seo":["vip.month"]})");
            if (pid == QLatin1String("7")) plan.insert(QStringLiteral("desc"), R"({"seo":["vip.month","reg.month"]})");
            if (pid == QLatin1String("8")) plan.insert(QStringLiteral("desc"), R"({"seo":["gone.year"]})");
            list.append(plan);
        }
        prices.insert(QStringLiteral("prices"), list);
        sim->setFixture(QStringLiteral("prices"), prices);
        runTask(root().account.ready());
        root().initialised.complete();
        root().router.setMounted(true); // a window shows the pages
    }

    void TearDown() override {
        // Work that waits on a dialog (the account prompt) ends with it.
        closeDialogs();
        QCoreApplication::processEvents();
        BackendTest::TearDown();
    }

    void signIn() { signInAs(QStringLiteral("tok-free")); }

    void loadPlans(bool showIAP = true) {
        LoadPlansOptions options;
        options.showIAP = showIAP;
        const QString token = root().account.current() ? root().account.current()->token : QString();
        runTask(root().plans.loadPlans(QStringLiteral("buy"), token, options));
    }

    static StoreProduct product(const char *id, const char *title, const char *symbol, const char *code, const char *price) {
        StoreProduct p;
        p.id = QLatin1String(id);
        p.title = QLatin1String(title);
        p.currencySymbol = QLatin1String(symbol);
        p.currencyCode = QLatin1String(code);
        p.rawPrice = QLatin1String(price);
        p.priceText = p.currencySymbol + p.rawPrice;
        return p;
    }

    static StorePurchase purchase(StorePurchase::Status status, const QString &id = QStringLiteral("t1"),
                                  const QString &product = QStringLiteral("vip.month")) {
        StorePurchase p;
        p.productId = product;
        p.purchaseId = id;
        p.status = status;
        p.pendingCompletion = status != StorePurchase::Status::Pending;
        p.transactionDate = QString::number(QDateTime::currentMSecsSinceEpoch());
        p.verificationData = QStringLiteral("receipt-") + id;
        p.verificationSource = QStringLiteral("app_store");
        return p;
    }

    // Hands one update to the stream and waits until it has been handled.
    void deliver(const QList<StorePurchase> &update) {
        int handled = 0;
        QObject::connect(&root().purchases, &StorePurchases::updateHandled, world.get()->root.get(), [&] { ++handled; });
        world->store->deliver(update);
        EXPECT_TRUE(waitUntil([&] { return handled > 0; }));
        QObject::disconnect(&root().purchases, &StorePurchases::updateHandled, world.get()->root.get(), nullptr);
        // The secure map's writes started by the update end too.
        runTask(root().purchases.loadPendingTransactions());
    }

    PendingTransactions pending() { return runTask(root().purchases.loadPendingTransactions()); }

    // The dialogs on screen, topmost last, as {title, message}.
    QList<QPair<QString, QString>> shownDialogs() const {
        QList<QPair<QString, QString>> out;
        for (const QVariant &v : const_cast<StoreFixture *>(this)->root().dialogs.dialogs()) {
            const QVariantMap d = v.toMap();
            const QVariantList messages = d.value(QStringLiteral("messages")).toList();
            out << qMakePair(d.value(QStringLiteral("title")).toString(),
                             messages.isEmpty() ? QString() : messages.first().toMap().value(QStringLiteral("text")).toString());
        }
        return out;
    }

    void closeDialogs() {
        for (int id : root().dialogs.openIds()) root().dialogs.close(id);
    }

    QString tr(const QString &key, const QVariantMap &params = {}) { return root().l10n.translate(key, params); }
};

} // namespace vesk::test
