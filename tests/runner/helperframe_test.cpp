/*
 * Checks the framing between app and helper: a four-byte length, highest byte first, followed by a
 * JSON object. Frames must survive being split anywhere, while a bad one stops the reader for
 * good.
 */
#include "runner/helperframe.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace vesk;

namespace {
// The length is given apart from the body, so a header can announce more than follows. 0x00100001,
// for example, becomes the bytes 00 10 00 01.
QByteArray rawFrame(const QByteArray &body, quint32 length) {
    QByteArray f(4, 0);
    f[0] = char(length >> 24);
    f[1] = char(length >> 16);
    f[2] = char(length >> 8);
    f[3] = char(length);
    return f + body;
}
} // namespace

TEST(HelperFrame, RoundTripsAcrossSplitWrites) {
    const QJsonObject a{{"id", 1}, {"op", "setToken"}, {"args", QJsonArray{"p", "\u4e2d"}}};
    const QJsonObject b{{"id", 2}, {"result", QJsonArray{}}};
    const QByteArray stream = encodeHelperFrame(a) + encodeHelperFrame(b);
    // The highest length byte comes first and is zero for so short a frame.
    EXPECT_EQ(quint8(stream[0]), 0);
    HelperFrameReader reader;
    QList<QJsonObject> got;
    for (char byte : stream) { // one byte at a time
        reader.append(QByteArray(1, byte));
        while (auto f = reader.next()) got << *f;
    }
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], a);
    EXPECT_EQ(got[1], b);
    EXPECT_FALSE(reader.broken());
}

TEST(HelperFrame, BadFramesBreakTheStream) {
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"over 1 MiB", rawFrame({}, quint32(kMaxHelperFrameBytes + 1))},
        {"not JSON", rawFrame("{nope", 5)},
        {"an array", rawFrame("[1]", 3)},
        {"a bare string", rawFrame("\"x\"", 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HelperFrameReader reader;
        // A sound frame follows the bad one, to show that the reader does not pick up the stream
        // again.
        reader.append(c.bytes + encodeHelperFrame({{"id", 1}}));
        EXPECT_FALSE(reader.next().has_value());
        EXPECT_TRUE(reader.broken());
        EXPECT_FALSE(reader.next().has_value()); // nothing after a broken frame
    }
    HelperFrameReader exact;
    // The eight bytes are those of {"s":""}, so the body comes to exactly the limit. Only its
    // header is fed: the reader must wait for more, not break.
    const QByteArray big(kMaxHelperFrameBytes - 8, 'a');
    exact.append(encodeHelperFrame({{"s", QString::fromLatin1(big)}}).left(4)); // length within the limit
    EXPECT_FALSE(exact.next().has_value());
    EXPECT_FALSE(exact.broken());
}
