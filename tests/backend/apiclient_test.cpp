/*
 * Drives the API client over real sockets against simulated backends and checks what callers, the
 * server and the analytics log each see. Most tests plant a fault on a path, send a request
 * through get, and compare the result map: a good answer sits under "data" or, with rawBody, at
 * the top level, and a failure sits under "error". Others check retries, signatures, the trusted
 * hosts and the TLS roots. The last two tests need no server and call decodeApiBody and ApiError
 * directly.
 */
#include "app/backend/apierror.h"
#include "translatedbackendtest.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrlQuery>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vesk::test {
namespace {

class ApiClientTest : public TranslatedBackendTest {
protected:
    void SetUp() override {
        TranslatedBackendTest::SetUp();
        startBackend();
    }
    // Runs the request to its end and returns its result; failures come back inside the map and
    // are not thrown.
    ApiResult get(const QString &path, GetOptions options = GetOptions()) {
        return runTask(root().api.sendGetRequest(path, options));
    }
    // Gives an empty map when the result holds no error, so a check on a field then fails with an
    // empty value.
    QVariantMap errorOf(const ApiResult &r) { return r.value(QStringLiteral("error")).toMap(); }
};

// An object on one line counts as JSON, while lists and objects with a line break are handed on as
// text under "data". Without rawBody a reply lacking "data" is wrapped, so {"status":"ok"} becomes
// {"data":{"status":"ok"}}; with rawBody an object is returned as it came.
TEST_F(ApiClientTest, ResultShapes) {
    struct Case {
        const char *name;
        int status;
        std::optional<QByteArray> body;
        bool rawBody;
        QVariantMap expected; // compared without "rawResponse"
    } cases[] = {
        {"data kept", 200, QByteArray(R"({"data":[1,2]})"), false, {{"data", QVariantList{1, 2}}}},
        {"body wrapped", 200, QByteArray(R"({"status":"ok"})"), false, {{"data", QVariantMap{{"status", "ok"}}}}},
        {"empty body", 200, QByteArray(), false, {{"data", QVariantMap()}}},
        {"object with line break is text", 200, QByteArray("{\"a\":1}\n"), false, {{"data", "{\"a\":1}\n"}}},
        {"object with line break is text, raw", 200, QByteArray("{\"a\":\n1}"), true, {{"data", "{\"a\":\n1}"}}},
        {"list is text", 200, QByteArray("[1,2]"), false, {{"data", "[1,2]"}}},
        {"raw error body unchanged", 500, QByteArray(R"({"reason":"busy"})"), true, {{"reason", "busy"}}},
        // The copy gets the generic message the backend left out, so that every
        // error this client returns carries one in the user's language.
        {"body with error copied", 401, QByteArray(R"({"error":{"reason":"invalid token"}})"), false,
         {{"error", QVariantMap{{"reason", "invalid token"}, {"message", text(QStringLiteral("error_503"))}}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fault for one path is replaced in each round, so the cases need no clearing between
        // them.
        sim->setFault(QStringLiteral("/shape"), sim::Fault{.status = c.status, .body = c.body});
        ApiResult result = get(QStringLiteral("/shape"), GetOptions{.rawBody = c.rawBody});
        // Left out so that the table can list whole maps; the next test checks this entry.
        result.remove(QStringLiteral("rawResponse"));
        EXPECT_EQ(result, c.expected);
    }
}

// The code is the HTTP status, and the reason is the backend's own if it gave one, else the status
// phrase. The message keeps the phrase either way: for a 500 with "busy" the reason is "busy" and
// the message still names "Internal Server Error".
TEST_F(ApiClientTest, HttpErrorsCarryCodeReasonMessageAndRawResponse) {
    // The built-in tables hold the text with the code, so it is the one used.
    const auto withCode = [this](const char *code, const char *phrase) {
        return text(QStringLiteral("error_503_with_code"), {{QStringLiteral("code"), code}, {QStringLiteral("phrase"), phrase}});
    };
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        bool rawBody;
        QVariant reason;
        QString message;
    } cases[] = {
        {"backend reason replaces the phrase", 500, R"({"reason":"busy"})", false, "busy", withCode("500", "Internal Server Error")},
        {"empty raw answer is an error", 200, QByteArray(), true, "OK", withCode("200", "OK")},
        {"text body merged as data", 503, "down", false, "Service Unavailable", withCode("503", "Service Unavailable")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim->setFault(QStringLiteral("/err"), sim::Fault{.status = c.status, .body = c.body});
        // Without retries the 503 case is handed on at once instead of being sent again after a
        // pause.
        const ApiResult result = get(QStringLiteral("/err"), GetOptions{.rawBody = c.rawBody, .retries = 0});
        const QVariantMap error = errorOf(result);
        EXPECT_EQ(error.value("code").toInt(), c.status);
        EXPECT_EQ(error.value("reason"), c.reason);
        EXPECT_EQ(error.value("message").toString(), c.message);
        ASSERT_TRUE(result.value("rawResponse").canConvert<ApiRawResponse>());
        // The body is kept byte for byte, also when it was empty or was no JSON.
        EXPECT_EQ(result.value("rawResponse").value<ApiRawResponse>().body, c.body);
    }
}

// Maps each way an exchange can fail to one error code and its text. It then checks that neither
// the error's own text nor the analytics reveals the token, the signature or the address.
TEST_F(ApiClientTest, TransportFailuresGetTheirCodes) {
    // Listening for a moment yields a port that was free, and closing it makes connections to that
    // port refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusedHost = QStringLiteral("http://127.0.0.1:") + QString::number(closed.serverPort());
    closed.close();

    sim::SimBackend tls;
    tls.setTls(true);
    ASSERT_TRUE(tls.listen());
    // All three addresses are made candidates, so a request does not fail for going to an unknown
    // host, which has a code of its own and would hide the failure under test.
    root().hosts.setCandidateHosts({sim->baseUrl(), refusedHost, tls.baseUrl()});

    // The time limit covers the whole exchange. In the 503 case single answers are quick, but the
    // retries and the pauses between them use up the 600 ms together, so it ends as a time-out and
    // not as a 503.
    struct Case {
        const char *name;
        QString host;
        std::optional<sim::Fault> fault;
        GetOptions options;
        const char *code;
    } cases[] = {
        {"refused", refusedHost, std::nullopt, GetOptions{}, "error_7400"},
        {"closed without answer", sim->baseUrl(), sim::Fault{.close = true}, GetOptions{}, "error_7400"},
        {"garbage answer", sim->baseUrl(), sim::Fault{.garbage = true}, GetOptions{}, "error_7400"},
        {"whole-exchange time-out", sim->baseUrl(), sim::Fault{.hang = true}, GetOptions{.timeout = std::chrono::milliseconds(300)}, "error_9408"},
        {"time-out across 503 retries", sim->baseUrl(), sim::Fault{.status = 503}, GetOptions{.timeout = std::chrono::milliseconds(600)}, "error_9408"},
        {"untrusted certificate", tls.baseUrl(), std::nullopt, GetOptions{}, "error_9502"},
        {"no host", QString(), std::nullopt, GetOptions{}, "error_9500"},
        {"malformed JSON", sim->baseUrl(), sim::Fault{.status = 200, .body = QByteArray("{\"a\":}")}, GetOptions{}, "error_9500"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fault of one case must not answer the next, which may expect none.
        sim->clearFaults();
        if (c.fault) sim->setFault(QStringLiteral("/light/dispatch/v2"), *c.fault);
        root().hosts.setApiHost(c.host);
        // The query carries a recognisable token, which the checks below look for in every text
        // that leaves the client.
        const ApiResult result = get(QStringLiteral("/light/dispatch/v2?cmd=const&token=secret-token"), c.options);
        const QVariantMap error = errorOf(result);
        EXPECT_EQ(error.value("error_code").toString(), QString::fromLatin1(c.code));
        EXPECT_EQ(error.value("message").toString(), text(QString::fromLatin1(c.code))); // the code's text
        EXPECT_TRUE(error.value("raw").canConvert<ApiTransportError>());
        // The error's own text, which callers log and show, names no address.
        const QString texts = error.value("reason").toString() + QLatin1Char('\n') + QString::fromUtf8(ApiError(result.value("error")).what());
        for (const char *secret : {"secret-token", "sign=", "token=", "/light/dispatch"})
            EXPECT_FALSE(texts.contains(QLatin1String(secret))) << texts.toStdString();
    }
    // Every failure was reported, and no report holds the URL, its query or the host name.
    const auto events = analyticsEvents();
    int reported = 0;
    for (const QJsonObject &e : events) {
        if (e.value("event").toString() != QLatin1String("error_app_api")) continue;
        ++reported;
        const QJsonObject p = e.value("params").toObject();
        const QString reason = p.value("reason").toString();
        EXPECT_FALSE(reason.contains(QLatin1String("secret-token"))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QLatin1String("sign="))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QLatin1String("127.0.0.1"))) << reason.toStdString();
        // The reported address keeps the path and the cmd parameter, which tell the calls apart,
        // and leaves out the token and the added fields.
        EXPECT_EQ(p.value("url").toString(), QStringLiteral("/light/dispatch/v2?cmd=const"));
    }
    // One report for each of the eight cases. The case with several 503 answers also adds just
    // one, so retries are not reported singly.
    EXPECT_EQ(reported, 8);
}

// Uses a complete address with rawUrl and no common fields, the way a single host is probed. Such
// a failure is reported as "invalid_domain" and names the host, unlike the ordinary API errors
// above.
TEST_F(ApiClientTest, SocketErrorsNameBothTypesInAnalytics) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString host = QStringLiteral("http://127.0.0.1:") + QString::number(closed.serverPort());
    closed.close();
    const qsizetype before = analyticsEvents().size(); // what building the application reported
    const ApiResult result = get(host + QStringLiteral("/light/link"),
                                 GetOptions{.baseUrl = host, .rawBody = true, .timeout = std::chrono::seconds(60), .commonQuery = false, .rawUrl = true});
    EXPECT_EQ(errorOf(result).value("error_code").toString(), QStringLiteral("error_7400"));
    // The "chosen_domain" events are left out, as they do not report this failure; what remains
    // after the request must be exactly one event.
    QList<QJsonObject> failures;
    for (const QJsonObject &e : analyticsEvents().mid(before))
        if (e.value("event").toString() != QLatin1String("chosen_domain")) failures << e;
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].value("event").toString(), QStringLiteral("invalid_domain")); // a heartbeat
    const QJsonObject p = failures[0].value("params").toObject();
    EXPECT_EQ(p.value("type").toString(), QStringLiteral("ClientException: ClientException with SocketException"));
    EXPECT_EQ(p.value("reason").toString(), QStringLiteral("Connection refused"));
    // The host is reported with its scheme and port, just as it was passed in.
    EXPECT_EQ(p.value("host").toString(), host);
}

// The request is sent and answered, but the answer is thrown away because the host has left the
// candidate list. The trust is judged when the answer arrives as well, so an earlier choice of
// host is not enough.
TEST_F(ApiClientTest, AnswerFromAHostNoLongerTrustedIsRejected) {
    root().hosts.setCandidateHosts({QStringLiteral("https://elsewhere.example")});
    const ApiResult result = get(QStringLiteral("/light/dispatch/v2?cmd=const"), GetOptions{.rawBody = true});
    EXPECT_EQ(errorOf(result).value("error_code").toString(), QStringLiteral("error_9500"));
    EXPECT_EQ(sim->requestCount(QStringLiteral("/light/dispatch/v2")), 1); // it was answered
    // The "host" preference makes the same address acceptable again, though it is still no
    // candidate.
    root().prefs.setValue(QStringLiteral("host"), sim->baseUrl());          // a pinned host is trusted
    EXPECT_EQ(get(QStringLiteral("/light/dispatch/v2?cmd=const"), GetOptions{.rawBody = true}).value("status").toString(), QStringLiteral("ok"));
}

// A request is tried once and then up to three times more. After three 503 answers the fourth try
// succeeds; with four, the last 503 is returned to the caller. Both make four requests.
TEST_F(ApiClientTest, Retries503WithBackOff) {
    struct Case {
        const char *name;
        int failures;
        int expectedRequests;
        int expectedStatus;
    } cases[] = {
        {"three 503 then success", 3, 4, 200},
        {"four 503 hand the fourth on", 4, 4, 503},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The requests of the previous case would otherwise count towards this one.
        sim->clearRequests();
        sim->setFault(QStringLiteral("/light/dispatch/v2"), sim::Fault{.status = 503, .times = c.failures});
        const ApiResult result = get(QStringLiteral("/light/dispatch/v2?cmd=const"), GetOptions{.rawBody = true});
        EXPECT_EQ(sim->requests().size(), c.expectedRequests);
        if (c.expectedStatus == 200) {
            EXPECT_EQ(result.value("status").toString(), QStringLiteral("ok"));
        } else {
            // With rawBody the backend's own reason stands at the top level, so the caller sees
            // the last answer itself.
            EXPECT_EQ(result.value("reason").toString(), QStringLiteral("service unavailable"));
        }
        sim->clearFaults();
    }
}

TEST_F(ApiClientTest, PostRetries503AndIsSignedAsTheBackendChecks) {
    // Fails the first try only, so two requests are expected below. The path passed to the client
    // has no leading slash, and the request still reaches this one.
    sim->setFault(QStringLiteral("/api/v2/domain/report"), sim::Fault{.status = 503, .times = 1});
    const ApiResult report = runTask(root().api.sendPostRequest(QStringLiteral("api/v2/domain/report"),
                                                          OrderedMap{{QStringLiteral("hosts"), QStringLiteral("\u4e2d \"x\"")}}, PostOptions{.rawBody = true}));
    EXPECT_EQ(report.value("status").toString(), QStringLiteral("ok"));
    // Must stop the test here if it fails, because the next lines read both entries.
    ASSERT_EQ(sim->requests().size(), 2);
    EXPECT_EQ(sim->requests()[0].body, sim->requests()[1].body); // resent as it was
    // The caller's fields come first in the order given, and the common ones follow, starting with
    // "app". Quotes are escaped, while the Chinese character is sent as it is.
    EXPECT_TRUE(sim->requests()[1].body.startsWith(QStringLiteral("{\"hosts\":\"\u4e2d \\\"x\\\"\",\"app\":\"vesk\"")));

    // Version 3 is checked without substitution: the backend accepts it (no session: "invalid token", not 403).
    const ApiResult pay = runTask(root().api.sendPostRequest(QStringLiteral("/api/v3/pay"), OrderedMap{{QStringLiteral("oid"), 7}},
                                                       PostOptions{.rawBody = true, .signVersion = 3}));
    EXPECT_EQ(pay.value("reason").toString(), QStringLiteral("invalid token"));
    // An unsigned request is refused by the backend.
    const ApiResult unsignedGet = get(QStringLiteral("/light/link"), GetOptions{.rawBody = true, .sign = false});
    EXPECT_EQ(unsignedGet.value("reason").toString(), QStringLiteral("invalid sign"));
}

TEST_F(ApiClientTest, QueryValuesReachTheBackendAsTheyAreAndSigned) {
    // Every character that could add, cut or end a parameter, or that a
    // decoder could read as something else, arrives as text.
    const QString awkward = QStringLiteral("a&b=c+d%25e#f;g?h \u4e2d");
    // The path already has a query, and these values are added to it; both parts must reach the
    // backend.
    GetOptions options{.rawBody = true};
    options.query = {{QStringLiteral("token"), awkward}, {QStringLiteral("node"), QStringLiteral("%")}};
    const ApiResult status = get(QStringLiteral("/light/dispatch/v2?cmd=status"), options);
    // The backend checks the signature over the values it decoded, so an encoding error on the
    // client's side would show up as this reason.
    EXPECT_NE(status.value("reason").toString(), QStringLiteral("invalid sign"));
    ASSERT_FALSE(sim->requests().isEmpty());
    // Kept encoded, so that each value is decoded once, below. The text holds "%25e", which
    // travels as "%2525e": one decoding gives it back, while a second would leave "%e".
    const QUrlQuery sent(QUrl(sim->requests().last().target).query(QUrl::FullyEncoded));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("cmd")), QStringLiteral("status"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), awkward);
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("node"), QUrl::FullyDecoded), QStringLiteral("%"));
    // The common fields still follow, once each.
    EXPECT_EQ(sent.allQueryItemValues(QStringLiteral("app")).size(), 1);
}

// The trust installed at start-up: the system's roots as read from its store,
// the built-in root and the development one, each once. A host under a root
// of the system's store and one under the development root are both reached.
TEST_F(ApiClientTest, InstalledTrustHoldsTheSystemRootsBesideTheExtraOnes) {
    // The default TLS configuration belongs to the whole process. The guard puts it back on every
    // way out, also when an ASSERT leaves the test early.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
    const QString source = qEnvironmentVariable("VESK_SOURCE_DIR");
    const auto devRoot = QSslCertificate::fromPath(source + QStringLiteral("/sim/data/tls/ca.pem"));
    const auto systemRoot = QSslCertificate::fromPath(source + QStringLiteral("/tests/e2e/certs/system-root.pem"));
    ASSERT_EQ(devRoot.size(), 1);
    ASSERT_EQ(systemRoot.size(), 1);
    // A system's store lists some roots twice (its bundle and the file beside it).
    const QList<QSslCertificate> systemRoots = systemRoot + systemRoot;

    installExtraRootCertificate(root().settings, systemRoots);
    installExtraRootCertificate(root().settings, systemRoots); // a second run adds nothing twice
    const auto roots = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_EQ(roots.count(systemRoot.first()), 1);
    EXPECT_EQ(roots.count(devRoot.first()), 1);
    // The built-in root has no file to compare with here, so it is looked for by its common name.
    const bool builtIn = std::any_of(roots.cbegin(), roots.cend(), [](const QSslCertificate &c) {
        return c.subjectInfo(QSslCertificate::CommonName) == QStringList{QStringLiteral("ISRG Root X1")};
    });
    EXPECT_TRUE(builtIn);
    // The exact number matters: one system root, one development root and one built-in root, with
    // nothing left over from the earlier defaults.
    EXPECT_EQ(roots.size(), 3);

    // The simulated backend under the development root, and a copy of it
    // whose certificate a root of the system's store signed.
    sim::SimBackend dev;
    dev.setTls(true);
    ASSERT_TRUE(dev.listen());
    // The second backend needs its own certificate, so its data directory is a copy. Only plain
    // files are copied; the "tls" directory is made anew and filled with the other certificate and
    // key.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    for (const QFileInfo &entry : QDir(sim::SimBackend::defaultDataDir()).entryInfoList(QDir::Files))
        ASSERT_TRUE(QFile::copy(entry.filePath(), data.filePath(entry.fileName())));
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("tls")));
    for (const char *name : {"server.pem", "server.key"})
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("/tests/e2e/certs/") + QLatin1String(name),
                                data.filePath(QStringLiteral("tls/") + QLatin1String(name))));
    sim::SimBackend system;
    system.setDataDir(data.path());
    system.setTls(true);
    ASSERT_TRUE(system.listen());
    // Each backend in turn is the sole candidate and the chosen host, so a success can only come
    // from that one and its own root.
    for (const sim::SimBackend *host : {&dev, &system}) {
        SCOPED_TRACE(host->baseUrl().toStdString());
        root().hosts.setCandidateHosts({host->baseUrl()});
        root().hosts.setApiHost(host->baseUrl());
        const ApiResult result = get(QStringLiteral("/light/link"), GetOptions{.rawBody = true});
        EXPECT_EQ(result.value("mark").toString(), QStringLiteral("vesk")) << result.value("error").toMap().value("reason").toString().toStdString();
    }
}

// The log is one JSON object per line, and it is read while the backend is still running, so a
// line must be written out by the time the answer has arrived.
TEST_F(ApiClientTest, RequestLogHoldsOneJsonLinePerRequest) {
    const QString logPath = world->dir.filePath(QStringLiteral("requests.jsonl"));
    sim->setLogFile(logPath);
    get(QStringLiteral("/light/link"), GetOptions{.rawBody = true});
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Splitting "entry\n" at the newline gives the entry and an empty piece, hence two.
    ASSERT_EQ(lines.size(), 2); // one line and the final newline
    const QJsonObject entry = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(entry.value("method").toString(), QStringLiteral("GET"));
    // The added fields follow in a fixed order, "app" first and then "version". The version has to
    // be set, since it is read without a check.
    EXPECT_TRUE(entry.value("target").toString().startsWith(QStringLiteral("/light/link?app=vesk&version=") + *root().context.version()));
    EXPECT_EQ(entry.value("status").toInt(), 200);
    EXPECT_GT(entry.value("time").toInteger(), 0);
    EXPECT_TRUE(entry.contains("body"));
}

// A charset in the header is binding, and bytes that do not fit it are an error. Without one UTF-8
// is tried first: the bytes e4 b8 ad give one Chinese character. If that fails, application/json
// is an error, while plain text or a body without a type falls back to Latin-1, where the single
// byte e4 is a letter.
TEST(DecodeApiBody, CharsetRules) {
    struct Case {
        const char *name;
        QByteArray body;
        QByteArray contentType;
        bool throws;
        QVariantMap expected;
    } cases[] = {
        {"utf-8", "{\"t\":\"\xe4\xb8\xad\"}", "application/json; charset=utf-8", false, {{"t", QStringLiteral("\u4e2d")}}},
        {"JSON without a charset is UTF-8", "{\"t\":\"\xe4\xb8\xad\"}", "application/json", false, {{"t", QStringLiteral("\u4e2d")}}},
        {"a +json type without a charset is UTF-8", "{\"t\":\"\xe4\xb8\xad\"}", "Application/Problem+JSON", false, {{"t", QStringLiteral("\u4e2d")}}},
        {"JSON without a charset, not UTF-8", "{\"t\":\"\xe4\"}", "application/json", true, {}},
        {"JSON with an explicit Latin-1", "{\"t\":\"\xe4\"}", "application/json; charset=ISO-8859-1", false, {{"t", QStringLiteral("\u00e4")}}},
        {"JSON sent as text without a charset is UTF-8", "{\"t\":\"\xe4\xb8\xad\"}", "text/plain", false, {{"t", QStringLiteral("\u4e2d")}}},
        {"JSON sent as HTML without a charset is UTF-8", "{\"t\":\"\xe4\xb8\xad\"}", "text/html", false, {{"t", QStringLiteral("\u4e2d")}}},
        {"JSON without a Content-Type is UTF-8", "{\"t\":\"\xe4\xb8\xad\"}", "", false, {{"t", QStringLiteral("\u4e2d")}}},
        {"text without a charset, not UTF-8, is Latin-1", "x\xe4", "text/plain", false, {{"data", QStringLiteral("x\u00e4")}}},
        {"no Content-Type, not UTF-8, is Latin-1", "x\xe4", "", false, {{"data", QStringLiteral("x\u00e4")}}},
        {"text with an explicit Latin-1 stays Latin-1", "x\xe4\xb8\xad", "text/plain; charset=iso-8859-1", false,
         {{"data", QStringLiteral("x\u00e4\u00b8\u00ad")}}},
        {"invalid UTF-8", "{\"t\":\"\xff\"}", "application/json; charset=utf-8", true, {}},
        {"ASCII with high byte", "x\xe4", "text/plain; charset=us-ascii", true, {}},
        {"malformed header", "{}", "json", true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throws) {
            // A type without a slash, such as "json", is refused as well, even though the body
            // "{}" would parse.
            EXPECT_THROW(decodeApiBody(c.body, c.contentType), TransportFailure);
        } else {
            // A body without a value would compare as an empty map here; the check after the loop
            // tells the two apart.
            EXPECT_EQ(decodeApiBody(c.body, c.contentType).value_or(QVariantMap()), c.expected);
        }
    }
    // An empty body gives no value at all, which differs from an empty object.
    EXPECT_FALSE(decodeApiBody(QByteArray(), "application/json").has_value());
}

// The text form is the reason, then an arrow and the message. An error without content falls back
// to the generic "error_503", and a reason that is no string is refused in the constructor.
TEST(ApiErrorTest, TextForm) {
    EXPECT_EQ(ApiError(QVariantMap{{"reason", "busy"}, {"message", "Try later"}}).toString(), QStringLiteral("ApiException: busy -> Try later"));
    EXPECT_EQ(ApiError(QVariant()).toString(), QStringLiteral("ApiException: error_503"));
    EXPECT_THROW(ApiError(QVariantMap{{"reason", 5}}), std::invalid_argument);
}

} // namespace
} // namespace vesk::test
