#pragma once
// The redeem page and the check-in button over the root's services and the
// simulated backend: sign-in, the dialogs they leave open, and the requests
// of one command.
#include "support/backendtest.h"

#include "app/account/accountcontroller.h"

#include <QCoreApplication>

namespace vesk::test {

class RewardsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        runTask(root().account.ready());
    }
    void signIn(const QString &token = QStringLiteral("tok-free")) { signInAs(token); }
    QString tr(const char *key) { return root().l10n.translate(QLatin1String(key)); }
    QVariantMap topDialog() {
        const QVariantList open = root().dialogs.dialogs();
        return open.isEmpty() ? QVariantMap() : open.last().toMap();
    }
    QString topMessage() {
        const QVariantList messages = topDialog().value(QStringLiteral("messages")).toList();
        return messages.isEmpty() ? QString() : messages.first().toMap().value(QStringLiteral("text")).toString();
    }
    // Closing them lets the work that waits on them end before the backend
    // goes: their waiters resume from the event loop.
    void closeAll() {
        for (int id : root().dialogs.openIds()) root().dialogs.close(id);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // The requests of one command ("/light/dispatch/v2?cmd=card"), in order.
    QStringList sent(const QString &command) {
        QStringList out;
        for (const auto &r : sim->requests())
            if (r.target.startsWith(command + QLatin1Char('&'))) out << r.target;
        return out;
    }
};

} // namespace vesk::test
