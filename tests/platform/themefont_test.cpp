#include "platform/themefont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

#include <gtest/gtest.h>

using namespace vesk;

TEST(ThemeFont, LatoWhenInstalled) {
    // fonts-lato of scripts/setup.
    const ThemeFont font = chooseThemeFont();
    EXPECT_EQ(font.family, "Lato");
    EXPECT_FALSE(font.fellBack);
    // Text set in the family really is drawn with Lato, not a substitute.
    EXPECT_EQ(QFontInfo(QFont(font.family)).family(), "Lato");
}

TEST(ThemeFont, SystemSansWhenTheFamilyIsMissing) {
    for (const QString &wanted : {QStringLiteral("Vesk No Such Family"), QString()}) {
        const ThemeFont font = chooseThemeFont(wanted);
        EXPECT_TRUE(font.fellBack);
        EXPECT_FALSE(font.family.isEmpty());
        EXPECT_NE(font.family, wanted);
        EXPECT_EQ(font.family, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    }
}

TEST(ThemeFont, IconFamilyOpensFromItsTrueTypeFile) {
    // fonts-material-design-icons-iconfont of scripts/setup.
    ASSERT_TRUE(preferIconFontFile());
    QFont icons(QStringLiteral("Material Icons"));
    EXPECT_EQ(QFontInfo(icons).family(), "Material Icons");
    // The back arrow of the app bar.
    EXPECT_TRUE(QRawFont::fromFont(icons).supportsCharacter(QChar(0xE5C4)));
    EXPECT_FALSE(preferIconFontFile(QStringLiteral("/nonexistent/MaterialIcons-Regular.ttf")));
}
