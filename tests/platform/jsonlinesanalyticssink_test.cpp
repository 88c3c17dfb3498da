/*
 * Sends default parameters, an event, a user property, a user id and a screen view through the
 * sink, then reads the file back. The five calls must give five lines in call order, which is why
 * the checks pick records by index.
 */
#include "platform/jsonlinesanalyticssink.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

QList<QByteArray> linesOf(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    // A newline ends each record, so splitting "a\nb\n" gives "a", "b" and an empty piece.
    // Dropping that piece makes the size equal the number of records.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

TEST(JsonLinesAnalyticsSink, WritesOneObjectPerLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("analytics.jsonl"));
    JsonLinesAnalyticsSink sink(path);
    sink.setDefaultEventParameters({{QStringLiteral("app"), QStringLiteral("vesk")}, {QStringLiteral("host"), QVariant()}});
    sink.logEvent(QStringLiteral("connection_on"), {{QStringLiteral("n"), 1}, {QStringLiteral("gone"), QVariant()}});
    sink.setUserProperty(QStringLiteral("user_type"), QStringLiteral("free"));
    sink.setUserId(QVariant());
    sink.logScreenView(QStringLiteral("home"));

    const auto lines = linesOf(path);
    ASSERT_EQ(lines.size(), 5);
    // Compared as raw text because QJsonObject sorts its keys, so the parsed form could not show
    // that "event" comes first.
    EXPECT_TRUE(lines[1].startsWith("{\"event\":\"connection_on\",\"params\":"));
    const QJsonObject event = QJsonDocument::fromJson(lines[1]).object();
    // The null parameter "gone" must be left out, not written as null; the same goes for "host" in
    // the defaults.
    EXPECT_EQ(event.value(QStringLiteral("params")).toObject(), (QJsonObject{{QStringLiteral("n"), 1}}));
    EXPECT_EQ(event.value(QStringLiteral("defaults")).toObject(), (QJsonObject{{QStringLiteral("app"), QStringLiteral("vesk")}}));
    EXPECT_EQ(QJsonDocument::fromJson(lines[2]).object(),
              (QJsonObject{{QStringLiteral("user_property"), QStringLiteral("user_type")}, {QStringLiteral("value"), QStringLiteral("free")}}));
    // A missing key would give an undefined value, for which isNull() is false, so this also
    // requires the key to be present.
    EXPECT_TRUE(QJsonDocument::fromJson(lines[3]).object().value(QStringLiteral("user_id")).isNull());
    const QJsonObject screen = QJsonDocument::fromJson(lines[4]).object();
    EXPECT_EQ(screen.value(QStringLiteral("event")).toString(), QStringLiteral("screen_view"));
    EXPECT_EQ(screen.value(QStringLiteral("params")).toObject().value(QStringLiteral("screen_name")).toString(), QStringLiteral("home"));
}

} // namespace
