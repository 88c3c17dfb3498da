// Whole-process: a backend (or a proxy before it) that sends JSON without a
// charset in its Content-Type still has its Chinese texts shown intact.
#include "homefixture.h"

namespace vesk::test {
namespace {

using CharsetE2e = HomeE2e;

TEST_F(CharsetE2e, JsonWithoutACharsetIsReadAsUtf8) {
    const QString chinese = QStringLiteral("\u672a\u8fde\u63a5"); // "not connected"
    backend.setFixture(QStringLiteral("translation-en"),
                       QJsonObject{{"status", "ok"}, {"data", QJsonObject{{"disconnected", chinese}}}});
    sim::Fault bare;
    bare.contentType = QByteArrayLiteral("application/json");
    backend.setFault(QStringLiteral("/api/all/translation"), bare);
    launch();
    // The status line of the home screen shows the backend's text.
    QString shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = value({{"cmd", "find"}, {"objectName", "statusText"}}).toObject().value("text").toString();
        return shown == chinese;
    }, std::chrono::seconds(20))) << shown.toStdString();
    EXPECT_GE(backend.requestCount(QStringLiteral("/api/all/translation")), 1);
    vesk.quit();
}

} // namespace
} // namespace vesk::test
