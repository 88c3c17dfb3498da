/*
 * Checks the simulated web content: feeds picked by the language and kind in the path, and images
 * that are served, missing or left hanging. Requests go out unsigned. A feed's list travels as
 * JSON text inside the reply's data field, so reading a title takes a second parse. The backend's
 * setters then replace feeds behind the same paths.
 */
#include "simtest.h"

#include "support/asynctest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test {
namespace {

using SimContent = SimTest;

// Text that doesn't parse, or that isn't an array, gives an empty array rather than an error.
QJsonArray feedItems(const SimReply &reply) {
    return QJsonDocument::fromJson(reply.text(QStringLiteral("data")).toUtf8()).array();
}

TEST_F(SimContent, FeedsAnswerUnsignedPerRawLanguage) {
    struct Case {
        const char *what;
        QString path;
        int status;
        QString firstTitle;
    } cases[] = {
        {"ads in English", QStringLiteral("/proxy/web-content/en/api/ads/feed"), 200, QStringLiteral("Launch offer")},
        {"hyphenated language", QStringLiteral("/proxy/web-content/zh-hans/api/ads/feed"), 404, {}},
        {"raw language", QStringLiteral("/proxy/web-content/zh_hans/api/ads/feed"), 200, QStringLiteral("启动优惠")},
        {"questions", QStringLiteral("/proxy/web-content/en/api/faq/feed"), 200, QStringLiteral("<p>How do I connect?</p>")},
        {"recommended sites", QStringLiteral("/proxy/web-content/zh_hans/api/top-sites/feed"), 200, QStringLiteral("示例新闻")},
        {"another language", QStringLiteral("/proxy/web-content/fr/api/faq/feed"), 404, {}},
        {"another kind", QStringLiteral("/proxy/web-content/en/api/news/feed"), 404, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The query says lang=en in every case, yet the zh_hans paths answer in Chinese: the
        // language in the path decides.
        const SimReply reply = client.getUnsigned(c.path + QStringLiteral("?app=vesk&lang=en"));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_FALSE(reply.body.contains('\n'));
        if (c.status != 200) continue;
        const QString data = reply.text(QStringLiteral("data"));
        EXPECT_TRUE(data.startsWith('[') && data.endsWith(']')); // a list as one line of text
        EXPECT_EQ(feedItems(reply).first().toObject().value("title").toString(), c.firstTitle);
    }

    backend.setFeed(QStringLiteral("faq"), QStringLiteral("en"), {});
    EXPECT_EQ(client.getUnsigned(QStringLiteral("/proxy/web-content/en/api/faq/feed")).text("data"), QStringLiteral("[]"));
    // Raw feed text is passed on as given, line break included, whereas a list given to setFeed is
    // written out as JSON, "[]" when empty.
    backend.setFeedData(QStringLiteral("ads"), QStringLiteral("en"), QStringLiteral("[\n{\"title\":\"x\"}]"));
    EXPECT_EQ(client.getUnsigned(QStringLiteral("/proxy/web-content/en/api/ads/feed")).text("data"), QStringLiteral("[\n{\"title\":\"x\"}]"));
}

TEST_F(SimContent, ImagesAreRealMissingOrNeverAnswered) {
    const SimReply logo = client.getUnsigned(QStringLiteral("/proxy/web-content/images/logo-a.png"));
    EXPECT_EQ(logo.status, 200);
    EXPECT_EQ(logo.contentType, QByteArrayLiteral("image/png"));
    EXPECT_TRUE(logo.body.startsWith("\x89PNG\r\n\x1a\n"));
    // Both spellings of a parent directory, encoded and plain, must get the same 404 as an image
    // that doesn't exist.
    for (const char *missing : {"/proxy/web-content/images/missing.png", "/proxy/web-content/images/..%2Fusers.json",
                                "/proxy/web-content/images/../config.json"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(client.getUnsigned(QString::fromLatin1(missing)).status, 404);
    }

    const QString slow = QStringLiteral("/proxy/web-content/images/slow/connect.png");
    QNetworkAccessManager nam;
    // The client returns its SimReply by value, so a request that stays open needs its own
    // QNetworkReply. It is declared after the manager, its parent, so it is destroyed first and
    // isn't deleted twice.
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(backend.baseUrl() + slow))));
    ASSERT_TRUE(waitUntil([&] { return backend.receivedCount(slow) == 1; }));
    ASSERT_EQ(backend.requestCount(slow), 1);
    EXPECT_EQ(backend.requests().last().status, 0); // logged, never answered
    EXPECT_FALSE(reply->isFinished());
    reply->abort();
}

} // namespace
} // namespace vesk::test
