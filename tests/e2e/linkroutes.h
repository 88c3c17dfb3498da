#pragma once
// Shared steps of the whole-process tests that follow links to screens.
#include "support/e2eclient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace vesk::test {

inline QString routeName(const QJsonValue &v) { return v.toObject().value("name").toString(); }

// Consent was given in an earlier run, so start-up does not stop at its dialog.
inline void agreeBefore(E2eClient &app) {
    QDir().mkpath(app.home() + "/config/vesk");
    QFile prefs(app.home() + "/config/vesk/vesk.conf");
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("[General]\nprivacyPolicyAgreed=true\n");
}

// Waits for a route while answering whatever dialog start-up shows meanwhile
// (no backend runs here, so the host failure dialog comes up).
inline bool reachRoute(E2eClient &app, const QString &name) {
    return app.pollUntil("route", [&](const QJsonValue &v) {
        if (routeName(v) == name) return true;
        const QJsonArray dialogs = app.call("dialogs").toArray();
        if (!dialogs.isEmpty()) {
            const QJsonArray buttons = dialogs.last().toObject().value("buttons").toArray();
            if (!buttons.isEmpty()) app.request("answer", {{"button", buttons.first().toString()}});
        }
        return false;
    }, std::chrono::seconds(40));
}

} // namespace vesk::test
