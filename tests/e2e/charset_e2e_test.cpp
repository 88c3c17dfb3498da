// Whole-process: a backend (or a proxy before it) that sends JSON without a
// charset, as JSON, as plain text or with no Content-Type at all, still has
// its Chinese texts shown intact.
#include "homefixture.h"

namespace vesk::test {
namespace {

struct CharsetCase {
    const char *name;
    QByteArray contentType; // empty: the answer has no Content-Type header
};

const CharsetCase kCharsetCases[] = {
    {"JsonType", "application/json"},
    {"PlainText", "text/plain"},
    {"NoContentType", ""},
};

class CharsetE2e : public HomeE2e, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(CharsetE2e, TranslationWithoutACharsetIsReadAsUtf8) {
    const QString chinese = QStringLiteral("\u672a\u8fde\u63a5"); // "not connected"
    backend.setFixture(QStringLiteral("translation-en"),
                       QJsonObject{{"status", "ok"}, {"data", QJsonObject{{"disconnected", chinese}}}});
    sim::Fault bare;
    bare.contentType = GetParam().contentType;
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

INSTANTIATE_TEST_SUITE_P(ContentTypes, CharsetE2e, ::testing::ValuesIn(kCharsetCases),
                         [](const ::testing::TestParamInfo<CharsetCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::test
