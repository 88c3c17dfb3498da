/*
 * Checks that a flag lookup turns a two-letter code into a file of its folder and nothing else.
 * One test works on a temporary folder of empty files; the other needs the installed pictures and
 * fails, rather than skips, when they are missing.
 */
#include "platform/linuxflagsource.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

TEST(FlagSource, LooksUpOnlyTwoLetterCodesInItsFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString flags = root.filePath(QStringLiteral("flags"));
    // mkpath also creates the flags folder itself. The name fits a lookup of XX, which must still
    // give no flag.
    ASSERT_TRUE(QDir().mkpath(flags + QStringLiteral("/xx.png"))); // a folder, not a picture
    for (const char *name : {"cn.png", "gb.png", "eu.png"}) {
        QFile file(flags + QLatin1Char('/') + QLatin1String(name));
        // The files stay empty: a lookup goes by name and does not need a readable picture.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Beside the folder: reachable only through a path the pattern refuses.
    QFile outside(root.filePath(QStringLiteral("secret.png")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));

    LinuxFlagSource source(flags);
    const struct {
        // "..", "c/" and "ü1" have the right length, so counting characters is not enough.
        const char *code;
        const char *file; // none: no flag
    } cases[] = {
        {"CN", "cn.png"}, {"cn", "cn.png"}, {"Gb", "gb.png"}, {"EU", "eu.png"}, {"JP", nullptr}, {"XX", nullptr},
        {"", nullptr},    {"c", nullptr},   {"cn.png", nullptr}, {"../secret", nullptr}, {"..", nullptr},
        {"c/", nullptr},  {"ü1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const std::optional<QUrl> url = source.flagUrl(QString::fromUtf8(c.code));
        if (!c.file) {
            EXPECT_FALSE(url.has_value());
            continue;
        }
        ASSERT_TRUE(url.has_value());
        EXPECT_TRUE(url->isLocalFile());
        EXPECT_EQ(url->toLocalFile(), flags + QLatin1Char('/') + QLatin1String(c.file));
    }
}

TEST(FlagSource, InstalledSetHasCommonRegionsAsPictures) {
    // The iso-flags-png-320x240 package of scripts/setup.
    LinuxFlagSource source;
    for (const char *code : {"JP", "US", "cn", "de", "GB", "hk", "TW", "sg"}) {
        SCOPED_TRACE(code);
        const std::optional<QUrl> url = source.flagUrl(QString::fromUtf8(code));
        ASSERT_TRUE(url.has_value()) << "iso-flags-png-320x240 missing: run scripts/setup";
        const QImage picture(url->toLocalFile());
        // A picture that cannot be read gives a null QImage of size 0 x 0, so this also catches a
        // damaged file.
        EXPECT_EQ(picture.size(), QSize(320, 240));
    }
    EXPECT_FALSE(source.flagUrl(QStringLiteral("QQ")).has_value()); // a code no region has
}
