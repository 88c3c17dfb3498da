#pragma once
#include "backend/recordingnavigator.h"
#include "l10ntestsupport.h"
#include "tunneltestsupport.h"

#include "app/connection/homestate.h"
#include "app/connection/nodecontroller.h"
#include "app/ui/dialogservice.h"

#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace vesk::test {

// A home state over the fake runner: the root's home environment with the
// test's tunnel service, the account view and its status polls scripted, the
// host checks counted and the routes recorded on a navigator of its own. Its
// analytics, node selection, dialogs, guest offer and account prompts are the
// root's own (events go to the root's sink, dialogs open in the root's dialog
// service).
class HomeTest : public TunnelTest {
protected:
    // The home screen hears the application's returns: the root follows the
    // test's application.
    HomeTest() { rootOptions.application = qGuiApp; }
    void SetUp() override {
        TunnelTest::SetUp();
        root().l10n.setLanguage(QStringLiteral("en"));
        ASSERT_TRUE(waitForTables(root().l10n, QStringLiteral("connection_failed_title")));
        makeService(false);
        node.id = QStringLiteral("n1");
        node.name = QStringLiteral("Node 1");
        node.type = QStringLiteral("free");
        node.ip = QStringLiteral("127.0.0.1");
        node.port = QStringLiteral("47101");
        node.host = QStringLiteral("n1.nodes.vesk.test");
        service->setSelectedNode(node);
        root().user.set(tunnelUser(QStringLiteral("tok"), QStringLiteral("me@example.com"), QStringLiteral("101")));
        selectNode();
        account.signedIn = true;
        account.hasUser = true;
        account.planSecondsLeft = 3600;
        account.bytesLeft = 10LL << 30;
        account.userType = QStringLiteral("free");
        root().hosts.setHostChosen(true);
        // Every dialog of the root's service is recorded by its title and,
        // unless a test answers its dialogs itself, answered in the next turn.
        QObject::connect(&root().dialogs, &DialogService::dialogsChanged, [this] {
            for (const QVariant &entry : root().dialogs.dialogs()) {
                const QVariantMap dialog = entry.toMap();
                const int id = dialog.value(QStringLiteral("id")).toInt();
                if (seenDialogs.contains(id)) continue;
                seenDialogs.insert(id);
                dialogs << dialog.value(QStringLiteral("title")).toString();
                if (answerDialogs) QTimer::singleShot(0, &root().dialogs, [this, id] { root().dialogs.close(id, dialogResult); });
            }
        });
    }
    void TearDown() override {
        home.reset();
        TunnelTest::TearDown();
    }

    HomeEnvironment environment() {
        HomeEnvironment env = root().homeEnvironment();
        env.tunnel = service.get();
        env.account = [this] { return account; };
        env.refreshUserStatus = [this](std::optional<QString> node) -> QCoro::Task<> {
            polls << node.value_or(QStringLiteral("<none>"));
            if (afterPoll) afterPoll();
            co_return;
        };
        env.refreshUserStatusAtMost = [this](std::chrono::seconds s) -> QCoro::Task<> {
            quietPolls << int(s.count());
            co_return;
        };
        env.recheckHostsSilently = [this]() -> QCoro::Task<> {
            ++rechecks;
            co_return;
        };
        // The backend is out of reach: configuration refreshes and host checks are counted only.
        env.refreshRemoteConfigAtMost60s = [this]() -> QCoro::Task<> {
            ++configRefreshes;
            co_return;
        };
        env.startPeriodicHostCheck = [this] { ++hostChecks; };
        env.navigator = &navigator;
        env.menuOffersTopSites = [this] { return topSitesInMenu; };
        env.refreshInterval = std::chrono::milliseconds(20);
        return env;
    }

    // The free node in "us" as the root's node selection.
    void selectNode() {
        root().nodes.setNodeSelection(NodeChoice{QStringLiteral("free"), QStringLiteral("us"), std::make_shared<ServerNode>(node)});
    }

    // The connect button's and the return's analytics events as "name type",
    // in order; the tunnel and the ads log to the same sink.
    QStringList events() const {
        QStringList out;
        for (const MemoryAnalyticsSink::Event &e : world->sink->events) {
            if (!e.name.startsWith(QLatin1String("connection_")) && e.name != QLatin1String("app_open")) continue;
            const QString type = e.params.value(QStringLiteral("type")).toString();
            out << (type.isEmpty() ? e.name : e.name + QLatin1Char(' ') + type);
        }
        return out;
    }
    void clearEvents() { world->sink->events.clear(); }

    HomeState &makeHome() {
        home = std::make_unique<HomeState>(environment());
        return *home;
    }
    // Presses connect and waits until the request has ended.
    void pressAndWait() {
        bool ended = false;
        auto c = QObject::connect(home.get(), &HomeState::requestEnded, [&] { ended = true; });
        home->onConnectButtonTap();
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        QObject::disconnect(c);
    }

    std::unique_ptr<HomeState> home;
    HomeAccountView account;
    ServerNode node; // the selected one
    bool topSitesInMenu = false;
    bool answerDialogs = true;
    QVariant dialogResult;
    QSet<int> seenDialogs;
    std::function<void()> afterPoll;
    QStringList polls, dialogs;
    QList<int> quietPolls;
    RecordingNavigator navigator; // the pages the home screen opens
    int rechecks = 0, configRefreshes = 0, hostChecks = 0;
};

} // namespace vesk::test
