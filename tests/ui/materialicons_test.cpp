#include "app/content/menus.h"
#include "app/ui/materialicons.h"
#include "support/iconfontnames.h"

#include <gtest/gtest.h>

#include <QMetaEnum>
#include <QSet>

using namespace vesk;

namespace {
// The font's own list of its glyphs; the tests need it.
const QHash<QString, int> &fontNames() {
    static const QHash<QString, int> names = test::iconFontCodePoints();
    return names;
}
} // namespace

// Every meaning the screens use is drawn with the installed font's glyph of
// the name the table gives it: one row per meaning, and the code point is
// that name's code point in the font's own list.
TEST(MaterialIcons, EachMeaningIsTheFontsGlyphOfItsName) {
    if (fontNames().isEmpty()) GTEST_SKIP() << "fonts-material-design-icons-iconfont is not installed";
    const QMetaEnum meanings = QMetaEnum::fromType<MaterialIcon::Meaning>();
    QHash<int, QString> rowsByMeaning;
    for (const MaterialIconRow &row : materialIconTable()) {
        const QString name = QString::fromLatin1(row.fontName);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(rowsByMeaning.contains(row.meaning)) << "two rows for one meaning";
        rowsByMeaning.insert(row.meaning, name);
        ASSERT_TRUE(fontNames().contains(name)) << "the font has no glyph of that name";
        EXPECT_EQ(int(row.meaning), fontNames().value(name)) << meanings.valueToKey(row.meaning);
    }
    for (int i = 0; i < meanings.keyCount(); ++i) {
        if (meanings.value(i) == MaterialIcon::None) continue;
        EXPECT_TRUE(rowsByMeaning.contains(meanings.value(i))) << meanings.key(i) << " has no row";
    }
}

// Numbers from the configuration (and the icon numbers of the screens'
// descriptions) are another numbering: each stands for one meaning.
TEST(MaterialIcons, ConfiguredNumbersStandForTheirMeaning) {
    QSet<int> seen;
    for (const MaterialIconRow &row : materialIconTable()) {
        if (row.configuredNumber == 0) continue;
        EXPECT_FALSE(seen.contains(row.configuredNumber)) << std::hex << row.configuredNumber;
        seen.insert(row.configuredNumber);
    }
    struct Case { int number; std::optional<MaterialIcon::Meaning> icon; };
    const Case cases[] = {
        {0xE159, MaterialIcon::Success},   // the success dialogs' check
        {0xE156, MaterialIcon::Done},      // a passed heartbeat
        {0xE5B5, MaterialIcon::RecheckHosts},
        {0xF0063, MaterialIcon::PlanBadge},
        {0xF85A, MaterialIcon::Link},
        {0xE86C, std::nullopt},            // the font's own number names nothing here
        {0, std::nullopt},
        {-1, std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(iconForConfiguredNumber(c.number), c.icon) << std::hex << c.number;
    if (fontNames().isEmpty()) GTEST_SKIP() << "fonts-material-design-icons-iconfont is not installed";
    EXPECT_EQ(int(*iconForConfiguredNumber(0xE159)), fontNames().value(QStringLiteral("check_circle")));
}

// The menu's icon names and numbers give the font's glyph of their meaning.
TEST(MaterialIcons, MenuIconsAreTheFontsGlyphsOfTheirMeaning) {
    if (fontNames().isEmpty()) GTEST_SKIP() << "fonts-material-design-icons-iconfont is not installed";
    struct Case { const char *text; const char *fontName; };
    const Case cases[] = {
        {"account", "account_circle"}, {"redeem", "redeem"},  {"faq", "help"},        {"setting", "settings"},
        {"logout", "logout"},          {"login", "login"},    {"menu", "menu"},       {"nodes", "location_on"},
        {"website", "public"},         {"refer", "qr_code"},  {"58805", "refresh"},   {"0xE159", "check_circle"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QVariant icon = lookupMenuIcon(QString::fromLatin1(c.text));
        ASSERT_TRUE(icon.isValid());
        EXPECT_EQ(icon.toMap().value(QStringLiteral("codePoint")).toInt(), fontNames().value(QString::fromLatin1(c.fontName)));
    }
    // A number that stands for no icon is no icon: the entry falls back.
    EXPECT_FALSE(lookupMenuIcon(QStringLiteral("12345")).isValid());
}
