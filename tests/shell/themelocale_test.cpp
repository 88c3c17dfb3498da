// What the root gives the views before they load: the theme's font as the
// application font, and the locale of the chosen language, which follows a
// change of language at once.
#include "support/testroot.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

class ThemeLocale : public ::testing::Test {
protected:
    void TearDown() override {
        QLocale::setDefault(before);
        QGuiApplication::setFont(fontBefore);
    }
    const QLocale before;
    const QFont fontBefore = QGuiApplication::font();
};

TEST_F(ThemeLocale, ViewsGetLatoAndTheLocaleOfTheLanguage) {
    test::TestRoot root;
    root->l10n.setLanguage(QStringLiteral("zh_hans"));
    QQmlEngine engine;
    root->bindViewServices(engine);

    // fonts-lato of scripts/setup.
    EXPECT_EQ(root->theme.fontFamily(), "Lato");
    EXPECT_EQ(QGuiApplication::font().family(), "Lato");
    EXPECT_EQ(QFontInfo(QGuiApplication::font()).family(), "Lato");

    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QLocale().script(), QLocale::SimplifiedHanScript);
    EXPECT_EQ(engine.uiLanguage(), QLocale().bcp47Name());
}

TEST_F(ThemeLocale, ALanguageChangeMovesTheLocaleWithoutARestart) {
    test::TestRoot root;
    const struct {
        const char *language;
        QLocale::Language locale;
    } cases[] = {{"zh_hans", QLocale::Chinese}, {"en", QLocale::English}, {"zh_hans", QLocale::Chinese}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        root->l10n.setLanguage(QString::fromLatin1(c.language));
        root->l10n.refreshViews();
        EXPECT_EQ(QLocale().language(), c.locale);
    }
}

} // namespace
