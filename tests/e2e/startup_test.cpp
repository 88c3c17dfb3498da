// Whole-process start-up: the real runner against the simulated backend on
// loopback, driven through the automation socket.
#include "app/foundation/user.h"
#include "app/foundation/securevaluestore.h"
#include "platform/filesecurestorage.h"
#include "sim/backend/simbackend.h"
#include "support/asynctest.h"
#include "support/devconfig.h"
#include "support/veskprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Runs the client as a separate process and judges it from both ends: by the JSON answers it gives
// about routes, dialogs and account, and by the requests the simulated backend logged. A test
// first fills the shared state (host list, preferences, stored user, backend faults), then calls
// launch(), because the client picks that state up as it starts. After that it sends commands and
// polls with waitUntil, since dialogs, route changes and requests arrive in their own time.
// Dialogs hold start-up on the "init" route until they are answered, so the tests answer them
// before they expect "home".
class StartupE2e : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without a
    // home directory or a listening backend. Tests may therefore take backend.baseUrl() right
    // away.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(backend.listen());
    }
    // Ends the helper while the home directory with its socket and log still exists. Waiting after
    // the kill collects the process, for two seconds at most. In tests that never started the
    // helper the state is NotRunning and nothing happens.
    void TearDown() override {
        if (helper.state() != QProcess::NotRunning) {
            helper.kill();
            helper.waitForFinished(2000);
        }
    }

    // Reads hostList at the moment of the call, so a test has to set it before launch(). The check
    // is EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
    // returns a value.
    QString configPath() {
        const QString path = test::writeTestDeploymentSettings(home.path(), hostList);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }

    // A failed ASSERT returns from this helper and not from the test, which then goes on and fails
    // at its first wait.
    void launch() { ASSERT_TRUE(vesk.launch(configPath(), extraEnv)); }

    QJsonObject send(const QJsonObject &request) { return vesk.send(request); }
    QJsonValue value(const QJsonObject &request) { return vesk.value(request); }
    // An answer that is not an object yields an empty string, which matches no route name, so
    // polls simply try again.
    QString route() { return value({{"cmd", "route"}}).toObject().value("name").toString(); }
    QJsonArray dialogs() { return value({{"cmd", "dialogs"}}).toArray(); }
    // Looks at the last dialog in the list; one of the right kind with another after it does not
    // count. The empty check has to come first because last() needs an element.
    bool waitForDialog(const QString &kind) {
        return test::waitUntil([&] {
            const QJsonArray d = dialogs();
            return !d.isEmpty() && d.last().toObject().value("kind").toString() == kind;
        }, std::chrono::seconds(30));
    }

    // Settings and secure values as a previous run left them.
    void agreeBefore() { preferences.insert(QStringLiteral("privacyPolicyAgreed"), QStringLiteral("true")); }
    // Entries have to be inserted before this call, and this call has to come before launch(), or
    // the client starts without them.
    void writePreferences() { ASSERT_TRUE(vesk.writePreferences(preferences)); }

    // The stored user a previous run left, encrypted as the application keeps it.
    void storeUser(const QString &token, const QString &uid) {
        const User u = test::VeskProcess::accountFor(token, uid);
        vesk.storeUser(u);
        // Sends the account through the same JSON form and parser as a stored user. An account
        // that does not survive this fails here with its own text, instead of later looking like a
        // start without a user.
        const User back = parseStoredUser(QJsonDocument::fromJson(userToJson(u).toUtf8()).object().toVariantMap());
        EXPECT_FALSE(back.data.isEmpty()) << back.toString().toStdString();
    }

    // The simulated privileged helper on the socket the runner looks for; it
    // writes one JSON line per command it receives.
    bool startHelper() {
        // A missing helper program gives false rather than a failure, so the caller can leave out
        // its helper checks and still run the rest.
        const QString program = qEnvironmentVariable("VESK_BIN_DIR") + QStringLiteral("/vesk-sim-helper");
        if (!QFile::exists(program)) return false;
        helper.start(program, {QStringLiteral("--socket"), home.filePath(QStringLiteral("vesk-sim-helper.sock")),
                               QStringLiteral("--log"), home.filePath(QStringLiteral("helper.jsonl"))});
        // A started process is not yet a listening one, hence the second wait for the socket file.
        // If the process does not start, the && skips that wait.
        return helper.waitForStarted(5000) &&
               test::waitUntil([&] { return QFile::exists(home.filePath(QStringLiteral("vesk-sim-helper.sock"))); });
    }
    // Reads the whole log anew on each call and gives an empty list while the file does not exist,
    // so it can be polled from the moment the helper starts.
    QStringList helperOps() {
        QStringList ops;
        QFile f(home.filePath(QStringLiteral("helper.jsonl")));
        if (!f.open(QIODevice::ReadOnly)) return ops;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) ops << QJsonDocument::fromJson(line).object().value("op").toString();
        return ops;
    }

    // The order of the members matters: vesk takes home.path() in its initialiser, so home has to
    // be declared before it. Destruction runs in reverse, which removes the directory last, after
    // the client and helper objects are gone.
    QTemporaryDir home;
    sim::SimBackend backend;
    QProcess helper;
    // One base URL, or several joined with '|'.
    QString hostList = QString();
    QHash<QString, QString> preferences;
    QHash<QString, QString> extraEnv;
    test::VeskProcess vesk{home.path()};
};

// Nothing is written to the preferences here, so the client finds no earlier consent and asks for
// it.
TEST_F(StartupE2e, FirstLaunchAsksForConsentThatCannotBeDismissedThenGoesHome) {
    hostList = backend.baseUrl();
    // Started before the client so that the socket is already there when consent is given. The
    // result decides whether the helper is checked at the end.
    const bool withHelper = startHelper();
    launch();
    ASSERT_TRUE(waitForDialog(QStringLiteral("confirm")));
    const QJsonObject consent = dialogs().last().toObject();
    EXPECT_EQ(consent.value("buttons").toArray().size(), 1);
    EXPECT_EQ(route(), QStringLiteral("init"));
    // Neither a tap outside nor escape closes it.
    EXPECT_TRUE(value({{"cmd", "dismissDialog"}, {"escape", false}}).toBool());
    EXPECT_TRUE(value({{"cmd", "dismissDialog"}, {"escape", true}}).toBool());
    // Progress has reached its end while the route is still "init": what holds the client back is
    // the unanswered dialog, not unfinished loading.
    EXPECT_EQ(value({{"cmd", "startup"}}).toObject().value("percent").toString(), QStringLiteral("100%"));
    ASSERT_TRUE(send({{"cmd", "answer"}, {"button", consent.value("buttons").toArray().first().toString()}}).value("ok").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return route() == QLatin1String("home"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(value({{"cmd", "route"}}).toObject().value("initialised").toBool());
    // The registration is not awaited by start-up, so it may land after home shows.
    EXPECT_TRUE(test::waitUntil([&] { return backend.requestCount(QStringLiteral("/api/v2/device/register")) >= 1; },
                                std::chrono::seconds(10)));
    // The initial load asked once for the translations and for the node list
    // of the new, anonymous user.
    EXPECT_EQ(backend.requestCount(QStringLiteral("/api/all/translation")), 1);
    // The prefix has an empty token and ends in "&", so the user type must be exactly "anonymous".
    // It is polled because the request may follow the change to home.
    EXPECT_TRUE(test::waitUntil([&] {
        for (const auto &r : backend.requests())
            if (r.target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=nodev2&token=&utype=anonymous&"))) return true;
        return false;
    }, std::chrono::seconds(10)));
    if (withHelper) {
        // Agreeing asks the helper for access (no core library beside the runner).
        EXPECT_TRUE(test::waitUntil([&] { return helperOps().contains(QStringLiteral("access")); }, std::chrono::seconds(15)))
            << helperOps().join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(StartupE2e, AllHostsDownShowsTheFailureDialogThenHome) {
    hostList = QStringLiteral("http://127.0.0.1:9"); // nothing listens there
    agreeBefore();
    writePreferences();
    launch();
    ASSERT_TRUE(waitForDialog(QStringLiteral("app")));
    EXPECT_EQ(route(), QStringLiteral("init"));
    // The texts come from the tables; a refused connection is a client error,
    // so the dialog offers the network repair beside its close icon.
    const QJsonObject failure = dialogs().last().toObject();
    EXPECT_EQ(failure.value("title").toString(), QStringLiteral("Cannot Reach the Service"));
    EXPECT_TRUE(failure.value("iconSource").toString().endsWith(QStringLiteral("error.png")))
        << failure.value("iconSource").toString().toStdString();
    // Comparing whole arrays fixes the number and order of the buttons too. "close" is the name by
    // which the close icon is answered below.
    EXPECT_EQ(failure.value("buttons").toArray(), (QJsonArray{QStringLiteral("Repair Network"), QStringLiteral("close")}));
    const QJsonArray messages = failure.value("messages").toArray();
    // Without this an empty list would pass the loop below, which checks nothing when there are no
    // messages.
    ASSERT_FALSE(messages.isEmpty());
    for (const QJsonValue &m : messages) EXPECT_FALSE(m.toString().isEmpty());
    // The route was still "init" with the dialog open; closing it is what lets start-up go on to
    // home without a host.
    ASSERT_TRUE(send({{"cmd", "answer"}, {"button", QStringLiteral("close")}}).value("ok").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return route() == QLatin1String("home"); }, std::chrono::seconds(20)));
}

// A repair that reaches no host says so with its failure dialog, and never
// with the success dialog.
TEST_F(StartupE2e, RepairThatReachesNoHostShowsItsFailure) {
    hostList = QStringLiteral("http://127.0.0.1:9"); // nothing listens there
    agreeBefore();
    writePreferences();
    launch();
    ASSERT_TRUE(waitForDialog(QStringLiteral("app")));
    ASSERT_TRUE(send({{"cmd", "answer"}, {"button", QStringLiteral("Repair Network")}}).value("ok").toBool());
    // Searches all open dialogs, unlike waitForDialog(), so a result is found wherever it stands
    // in the list.
    const auto hasTitle = [&](const QString &title) {
        for (const QJsonValue &d : dialogs())
            if (d.toObject().value("title").toString() == title) return true;
        return false;
    };
    // Ten heartbeats a second apart, a discovery and one more heartbeat.
    ASSERT_TRUE(test::waitUntil([&] { return hasTitle(QStringLiteral("Repair Failed")); }, std::chrono::seconds(90)));
    // Checked once the failure is showing, when the repair has reached its outcome.
    EXPECT_FALSE(hasTitle(QStringLiteral("Network Repaired")));
    vesk.quit();
}

// With every host down the client writes its failures (a development build
// writes its log too) but never a request's address, query, token or
// signature.
TEST_F(StartupE2e, AllHostsDownWritesNoRequestAddress) {
    // Two hosts, one with https and one with http, so that failures of both schemes are written.
    hostList = QStringLiteral("https://127.0.0.1:9|http://127.0.0.1:11"); // nothing listens there
    agreeBefore();
    writePreferences();
    // Gives the requests a recognisable token, which the search of the output below looks for.
    storeUser(QStringLiteral("tok-secret-4711"), QStringLiteral("102"));
    // Set before launch() so that the output of start-up is captured from the beginning.
    vesk.captureOutput = true;
    launch();
    ASSERT_TRUE(waitForDialog(QStringLiteral("app")));
    ASSERT_TRUE(send({{"cmd", "answer"}, {"button", QStringLiteral("close")}}).value("ok").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return route() == QLatin1String("home"); }, std::chrono::seconds(20)));
    vesk.quit();
    const QString output = QString::fromUtf8(vesk.output());
    // The checks below look for text that must be absent and would all pass on empty output.
    EXPECT_FALSE(output.isEmpty()) << "the development log wrote nothing";
    for (const char *secret : {"tok-secret-4711", "token=", "sign=", "timestamp=", "device=", "/light/dispatch/v2?"})
        EXPECT_FALSE(output.contains(QLatin1String(secret))) << secret << "\n" << output.toStdString();
    // Catches query strings whose parameters are not in the list above: "?cmd=status" matches
    // because a name and "=" follow the question mark, while a plain "?" in a message does not.
    static const QRegularExpression query(QStringLiteral("\\?[A-Za-z_]+="));
    EXPECT_FALSE(query.match(output).hasMatch()) << output.toStdString();
}

TEST_F(StartupE2e, SavedHostOfANonAdministratorIsDropped) {
    hostList = backend.baseUrl();
    agreeBefore();
    // A host on which nothing listens, while hostList names the working backend.
    preferences.insert(QStringLiteral("host"), QStringLiteral("http://127.0.0.1:9"));
    preferences.insert(QStringLiteral("app"), QStringLiteral("other"));
    writePreferences();
    storeUser(QStringLiteral("tok-free"), QStringLiteral("101"));
    launch();
    EXPECT_TRUE(test::waitUntil([&] { return route() == QLatin1String("home"); }, std::chrono::seconds(30)));
    // The file is read after the client has been told to quit, so settings written on the way out
    // are seen as well.
    vesk.quit();
    QFile f(home.filePath(QStringLiteral("config/vesk/vesk.conf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString prefs = QString::fromUtf8(f.readAll());
    // The host key must be gone whatever its value, but for "app" the check is on the saved value
    // "other"; the key may stay with a different one.
    EXPECT_FALSE(prefs.contains(QStringLiteral("host=")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("app=other")));
}

TEST_F(StartupE2e, StoredUserAnsweredInvalidTokenIsSignedOutKeepingTheDevice) {
    hostList = backend.baseUrl();
    agreeBefore();
    writePreferences();
    storeUser(QStringLiteral("tok-gone"), QStringLiteral("555"));
    launch();
    EXPECT_TRUE(test::waitUntil([&] { return route() == QLatin1String("home"); }, std::chrono::seconds(30)));
    // Both flags are checked because they differ: an account can be present without being signed
    // in, and here neither may remain.
    const QJsonObject account = value({{"cmd", "account"}}).toObject();
    EXPECT_FALSE(account.value("signedIn").toBool());
    EXPECT_FALSE(account.value("hasUser").toBool()) << QJsonDocument(account).toJson().toStdString();
    // The session is dropped locally, without asking the backend to delete a token it has already
    // refused.
    EXPECT_EQ(backend.requestCount(QStringLiteral("/api/app/user/token/delete")), 0);
    int orders = 0;
    for (const auto &r : backend.requests())
        if (r.target.contains(QLatin1String("cmd=accesses"))) ++orders;
    EXPECT_EQ(orders, 0);
}

TEST_F(StartupE2e, StoredUserKeepsItsSessionWhenTheStatusRequestFailsInTransport) {
    hostList = backend.baseUrl();
    agreeBefore();
    writePreferences();
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    // Breaks the connection for the status request alone, so the client gets no verdict on the
    // token. Compare the test above, where an actual answer ends the session. The fault has to be
    // in place before launch(), as start-up sends this request.
    sim::Fault down;
    down.close = true;
    backend.setFault(QStringLiteral("/light/dispatch/v2?cmd=status"), down);
    launch();
    EXPECT_TRUE(test::waitUntil([&] { return route() == QLatin1String("home"); }, std::chrono::seconds(30)));
    EXPECT_TRUE(value({{"cmd", "account"}}).toObject().value("signedIn").toBool());
}

} // namespace
