// A notice's pictures: network pictures through the image cache with their
// progress, failures that leave no gap, and pictures too large to decode.
#include "app/ui/noticeview.h"
#include "app/ui/webimageprovider.h"
#include "app/ui/webimages.h"
#include "fakes/fakeimagecache.h"
#include "support/asynctest.h"

#include <QImage>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

TEST(NoticePictures, TheRingShowsProgressOnlyWhenTheSizeIsKnown) {
    // The share is received divided by total, so 50 of 200 gives 0.25. It is absent when the total
    // is unknown (-1) or zero, and also when more has arrived than was announced, as with 300 of
    // 200.
    const struct {
        qint64 received, total;
        std::optional<double> share;
    } cases[] = {{0, -1, std::nullopt}, {50, 200, 0.25}, {200, 200, 1.0}, {300, 200, std::nullopt}, {0, 0, std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.received);
        NoticePictures::Picture p;
        p.received = c.received;
        p.total = c.total;
        EXPECT_EQ(p.progress(), c.share);
    }
}

TEST(NoticePictures, NetworkPicturesComeThroughTheCacheAndFailuresLeaveNoGap) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.png"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    FakeImageCache cache;
    const QUrl good(QStringLiteral("https://img.vesk.test/p.png"));
    // Only this address gets an answer; gone.png has none and plays the failing picture.
    cache.answers.insert(good, ImageFetchResult{file});

    // The cache is set before the text, since the text is what makes the view ask for pictures.
    // Waiting until loading ends keeps the size checks from measuring a layout that is still
    // changing.
    auto shown = [&](const QString &html) {
        auto view = std::make_unique<NoticeView>();
        view->setCache(&cache);
        view->setWidth(300);
        view->setRenderedHtml(html);
        EXPECT_TRUE(waitUntil([&] { return !view->loadingPictures(); }));
        return view;
    };
    const auto text = shown(QStringLiteral("<p>ab</p>"));
    const auto withPicture = shown(QStringLiteral("<p>a<img src=\"https://img.vesk.test/p.png\">b</p>"));
    const auto without = shown(QStringLiteral("<p>a<img src=\"https://img.vesk.test/gone.png\"><img src=\"\">b</p>"));
    // Compares order and count over all three views: one fetch for each network picture, and none
    // for the empty source.
    EXPECT_EQ(cache.fetched, (QList<QUrl>{good, QUrl(QStringLiteral("https://img.vesk.test/gone.png"))}));
    EXPECT_GE(withPicture->implicitHeight(), 20);
    // The picture is 40 pixels wide and fits the view's 300, so it keeps its natural size. Asking
    // for more than 39 extra pixels leaves a little room for the text's shaping.
    EXPECT_GT(withPicture->implicitWidth(), text->implicitWidth() + 39);
    // The failed and the empty picture take no room.
    EXPECT_EQ(without->implicitHeight(), text->implicitHeight());
    // (The text around an object is shaped in two runs: a pixel or two of kerning.)
    EXPECT_NEAR(without->implicitWidth(), text->implicitWidth(), 3);
}

TEST(WebImages, SourcesCarryTheAddressAndHugePicturesAreRefused) {
    // The space, "?", "&" and "/" would be changed or cut if the address were put into the source
    // unescaped, so the round trip has to restore them exactly.
    const QString address = QStringLiteral("https://img.vesk.test/a b.png?x=1&y=/2");
    const QString source = webImageSource(address);
    EXPECT_TRUE(source.startsWith(QStringLiteral("image://web/")));
    EXPECT_EQ(webImageAddress(source.mid(QStringLiteral("image://web/").size())), address);
    EXPECT_TRUE(webImageSource(QString()).isEmpty());

    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.png"));
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    QImage s(400, 200, QImage::Format_RGB32);
    s.fill(Qt::blue);
    ASSERT_TRUE(s.save(small));
    // One bit per pixel keeps the test cheap: 20 million pixels take about 2.5 MB here, but 80 MB
    // at four bytes each.
    QImage h(5000, 4000, QImage::Format_Mono);
    h.fill(0);
    ASSERT_TRUE(h.save(huge));
    EXPECT_EQ(readCachedImage(small).size(), QSize(400, 200));
    // The requested size is a box to fit into, not a shape to stretch to: 400 x 200 becomes 100 x
    // 50.
    EXPECT_EQ(readCachedImage(small, QSize(100, 100)).size(), QSize(100, 50));
    EXPECT_TRUE(readCachedImage(huge).isNull());
    // A missing file and a refused picture both come back as a null image, so a caller handles
    // them alike.
    EXPECT_TRUE(readCachedImage(dir.filePath(QStringLiteral("none.png"))).isNull());
}

} // namespace
