// The pictures and the font of the running client: region flags from the
// installed flag set beside the regions, the connection picture on home, and
// texts drawn in Lato (or, without it, in the system's sans, said once).
#include "homefixture.h"

#include <QRect>

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

const QString kFlagSet = QStringLiteral("file:///usr/share/iso-flags-png-320x240/");

class PicturesE2e : public HomeE2e {
protected:
    QRect rectOf(const QString &name) {
        const QJsonObject r = value({{"cmd", "find"}, {"objectName", name}}).toObject().value("rect").toObject();
        return QRectF(r.value("x").toDouble(), r.value("y").toDouble(), r.value("width").toDouble(), r.value("height").toDouble())
            .toAlignedRect();
    }
    // Waits until the image item shows its picture, and gives its source.
    QString loadedPicture(const QString &name) {
        const bool ready = test::waitUntil([&] {
            return value({{"cmd", "property"}, {"objectName", name}, {"name", "status"}}).toString() == "Ready";
        }, std::chrono::seconds(10));
        EXPECT_TRUE(ready) << name.toStdString() << " never showed its picture";
        return value({{"cmd", "property"}, {"objectName", name}, {"name", "source"}}).toString();
    }
    // Whether the part of a grabbed window where an item lies shows a
    // picture: an empty or single-coloured area has one colour covering
    // nearly all of it.
    static bool drawnIn(const QString &shot, const QRect &area) {
        const QImage image = QImage(shot).copy(area);
        if (image.isNull() || area.width() < 8 || area.height() < 8) return false;
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
        int most = 0;
        for (int n : counts) most = std::max(most, n);
        return counts.size() >= 3 && most < image.width() * image.height() * 9 / 10;
    }
    QJsonObject fontOf(const QString &name) { return value({{"cmd", "font"}, {"objectName", name}}).toObject(); }
    void expectPicturesDrawn(const QString &shot, const QStringList &items) {
        for (const QString &name : items) EXPECT_TRUE(drawnIn(shot, rectOf(name))) << name.toStdString() << " blank in " << shot.toStdString();
    }
};

TEST_F(PicturesE2e, HomeAndNodeListDrawFlagsAndTheConnectionPictureInLato) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode(); // Germany
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));

    // The root sets Lato for the whole application, and home's texts are drawn in it.
    const QJsonObject theme = value({{"cmd", "theme"}}).toObject();
    EXPECT_EQ(theme.value("applicationFont").toString(), "Lato");
    EXPECT_EQ(theme.value("fontFamily").toString(), "Lato");
    for (const char *text : {"statusText", "nodePanelText"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fontOf(QString::fromLatin1(text)).value("drawnFamily").toString(), "Lato");
    }

    // Disconnected: the connection picture of the tunnel's mode and the
    // selected region's flag.
    const QString picture = homeState().value("connectionImage").toString();
    EXPECT_TRUE(QStringList({"qrc:/assets/images/icons/connection.png", "qrc:/assets/images/icons/connection_global.png"})
                    .contains(picture))
        << picture.toStdString();
    EXPECT_EQ(loadedPicture("connectionImage"), picture);
    EXPECT_EQ(loadedPicture("nodePanelFlag"), kFlagSet + "de.png");
    const QString disconnected = shoot("pictures-disconnected");
    expectPicturesDrawn(disconnected, {"connectionImage", "nodePanelFlag"});

    ASSERT_TRUE(pressConnectUntilLogged());
    ASSERT_TRUE(waitStatus("connected"));
    EXPECT_EQ(loadedPicture("connectionImage"), homeState().value("connectionImage").toString());
    const QString connected = shoot("pictures-connected");
    expectPicturesDrawn(connected, {"connectionImage", "nodePanelFlag"});
    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(waitStatus("disconnected"));

    // The node list: a flag beside every region of the free tier.
    ASSERT_TRUE(click("nodePanel"));
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "route"}}).toObject().value("name").toString() == "nodes"; }));
    ASSERT_TRUE(click("nodeTab_0"));
    ASSERT_TRUE(test::waitUntil([&] {
        return value({{"cmd", "find"}, {"objectName", "region_free_jp"}}).toObject().value("visible").toBool();
    }));
    EXPECT_EQ(loadedPicture("region_free_us_flag"), kFlagSet + "us.png");
    EXPECT_EQ(loadedPicture("region_free_jp_flag"), kFlagSet + "jp.png");
    EXPECT_EQ(fontOf("region_free_jp_title").value("drawnFamily").toString(), "Lato");
    const QString nodes = shoot("pictures-nodes");
    expectPicturesDrawn(nodes, {"region_free_us_flag", "region_free_jp_flag"});
    std::printf("picture screenshots:\n  %s\n  %s\n  %s\n", qPrintable(disconnected), qPrintable(connected), qPrintable(nodes));
}

TEST_F(PicturesE2e, WithoutLatoTheClientStartsInTheSystemSansAndLogsItOnce) {
    // A font configuration that hides the installed Lato from this client.
    const QString fonts = home.filePath(QStringLiteral("no-lato.conf"));
    {
        QFile conf(fonts);
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><pattern><patelt name="family"><string>Lato</string></patelt></pattern></rejectfont></selectfont>
</fontconfig>
)");
    }
    const QString log = home.filePath(QStringLiteral("vesk.log"));
    vesk.setLogFile(log);
    launch({{QStringLiteral("FONTCONFIG_FILE"), fonts}});

    const QJsonObject theme = value({{"cmd", "theme"}}).toObject();
    const QString family = theme.value("applicationFont").toString();
    EXPECT_FALSE(family.isEmpty());
    EXPECT_NE(family, "Lato");
    EXPECT_EQ(theme.value("fontFamily").toString(), family);
    EXPECT_NE(fontOf("statusText").value("drawnFamily").toString(), "Lato");
    shoot("pictures-without-lato");

    QFile lines(log);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(lines.readAll());
    EXPECT_EQ(text.count(QStringLiteral("Font Lato is not installed")), 1) << text.toStdString();
}

} // namespace
