// What a normal start writes: the client's own log lines and nothing from
// the toolkit (a warning there is a fault the client made, or will).
#include "homefixture.h"

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

class CleanOutputE2e : public HomeE2e {
protected:
    CleanOutputE2e() { withAds = true; } // the shipped ads: their pictures are fetched at start
};

// The lines that are not the client's own log lines.
QStringList foreignLines(const QByteArray &output) {
    QStringList out;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty() && !text.startsWith(QLatin1String("[vesk "))) out << text;
    }
    return out;
}

TEST_F(CleanOutputE2e, ANormalStartToHomeAndItsQuitWriteNoToolkitWarning) {
    vesk.captureOutput = true;
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    // Home as the user meets it: drawn, its node list and its banner in.
    ASSERT_TRUE(test::waitUntil([&] {
        return !value({{"cmd", "nodeSelection"}}).toObject().value("regions").toArray().isEmpty();
    }, std::chrono::seconds(20)));
    ASSERT_TRUE(test::waitUntil([&] {
        return value({{"cmd", "ads"}}).toObject().value("footer").toObject().value("present").toBool();
    }, std::chrono::seconds(20)));
    shoot(QStringLiteral("clean-start"));
    vesk.quit();

    const QByteArray output = vesk.output();
    ASSERT_TRUE(output.contains("Window set up")) << output.toStdString();
    EXPECT_EQ(foreignLines(output), QStringList()) << output.toStdString();
    for (const char *warning : {"QNetworkReplyImplPrivate", "Internal problem", "QML", "qml:", "QQmlComponent"})
        EXPECT_FALSE(output.contains(warning)) << warning;
}

// The store's plan lists, each with the note its pull-down refresh shows.
TEST_F(CleanOutputE2e, TheStorePageWritesNoToolkitWarning) {
    vesk.captureOutput = true;
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    ASSERT_TRUE(send({{"cmd", "go"}, {"location", "/store"}}).value("ok").toBool());
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "store"}}).toObject().value("plans").toInt() > 0; },
                                std::chrono::seconds(20)));
    vesk.quit();

    const QByteArray output = vesk.output();
    EXPECT_EQ(foreignLines(output), QStringList()) << output.toStdString();
}

} // namespace
