#pragma once
#include "simclient.h"

#include "sim/backend/simbackend.h"

#include <gtest/gtest.h>

#include <optional>

namespace vesk::test {

inline const QString kDispatch = QStringLiteral("/light/dispatch/v2?cmd=");

// A simulated backend of its own per test, listening on loopback, and a
// client that signs as the application does.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(backend.listen()); }
    // The "user" of an account's status, as the backend keeps it now.
    QJsonObject user(const QString &token) {
        return backend.userRecord(token).value(QStringLiteral("status")).toObject().value(QStringLiteral("user")).toObject();
    }
    // The account's order of this id; empty when there is none.
    QJsonObject order(const QString &token, const QString &oid) {
        for (const QJsonValue &v : backend.userRecord(token).value(QStringLiteral("accesses")).toArray())
            if (v.toObject().value(QStringLiteral("oid")).toString() == oid) return v.toObject();
        return {};
    }

    sim::SimBackend backend;
    SimClient client{backend};
};

// A raw reply of the "/light/..." family: "ok", or "fail", with this reason or
// without one.
inline void expectRawReply(const SimReply &reply, bool ok, const std::optional<QString> &reason = std::nullopt) {
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.text(QStringLiteral("status")), ok ? QStringLiteral("ok") : QStringLiteral("fail")) << reply.body.toStdString();
    EXPECT_EQ(reply.hasReason(), reason.has_value());
    if (reason) {
        EXPECT_EQ(reply.text(QStringLiteral("reason")), *reason);
    }
}

} // namespace vesk::test
