#pragma once
#include "app/account/accountcontroller.h"
#include "sim/backend/simbackend.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vesk::test {

// A fresh backend world per test: the composition root over fakes of the
// platform layers, and a simulated backend on loopback that can be made the
// chosen host.
class BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<TestRoot>(rootOptions);
        CompositionRoot &root = **world;
        root.context.setApp(QStringLiteral("vesk"));
        root.context.setDeviceId(QStringLiteral("0123456789abcdef0123456789abcdef"));
        root.context.setClipboardData({});
    }

    void TearDown() override {
        sim.reset();
        world.reset();
    }

    CompositionRoot &root() { return **world; }

    // Starts the simulated backend and makes it the chosen host.
    void startBackend(bool tls = false) {
        sim = std::make_unique<sim::SimBackend>();
        sim->setTls(tls);
        ASSERT_TRUE(sim->listen());
        world->useHost(sim->baseUrl());
    }
    // The backend, the account holder ready and a configuration of this
    // minute: a page's own refresh sends nothing that could outlive the
    // test's backend.
    void startReadyBackend() {
        startBackend();
        runTask(root().account.ready());
        runTask(root().config.refresh({}));
    }

    // Signs in with a token the simulated backend knows, as a kept session
    // is taken up: through the status poll.
    void signInAs(const QString &token) {
        runTask(root().account.ready());
        StatusPollOptions poll;
        poll.token = token;
        const AccountOutcome outcome = runTask(root().account.refreshUserStatus(poll));
        ASSERT_TRUE(root().account.isSignedIn()) << outcome.message().toStdString();
    }

    QList<QJsonObject> analyticsEvents() const {
        QList<QJsonObject> out;
        for (const auto &e : world->sink->events)
            out << QJsonObject{{"event", e.name}, {"params", QJsonObject::fromVariantMap(e.params)}};
        return out;
    }

    TestRoot::Options rootOptions; // a fixture's own, set before SetUp
    std::unique_ptr<TestRoot> world;
    std::unique_ptr<sim::SimBackend> sim;
};

} // namespace vesk::test
