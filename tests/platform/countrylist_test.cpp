/*
 * Runs the country list and its gettext parser against files made on the spot. buildMo writes a
 * compiled catalogue in either byte order, and the fixture puts a table with good, cut and
 * corrupted catalogues into a temporary folder for each test. A code leads to an English name in
 * the table, and that name to its translation in the catalogue of the language. The parser tests
 * need no files and alter the bytes directly; the last test reads the installed data and is
 * skipped where that is absent.
 */
#include "platform/linuxcountrylist.h"
#include "platform/mocatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

using namespace vesk;

namespace {

using Messages = QList<std::pair<QByteArray, QByteArray>>;

// Shifts pick the bytes, so the result does not depend on the machine running the test: 0x950412de
// becomes de 12 04 95, or 95 04 12 de when big-endian.
void put32(QByteArray &out, quint32 value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.append(char((value >> shift) & 0xff));
    }
}

// A compiled catalogue as the gettext tools lay it out: header, the two
// string tables, no hash table, then the strings, the last one ending the file.
QByteArray buildMo(const Messages &messages, bool bigEndian = false) {
    const quint32 count = quint32(messages.size());
    // The header is seven 32-bit words, 28 bytes, and each table entry a length and an offset, 8
    // bytes. With the six messages of kChinese the originals start at 28, the translations at 28 +
    // 48 = 76 and the strings at 76 + 48 = 124.
    const quint32 originals = 28;
    const quint32 translations = originals + 8 * count;
    const quint32 stringsStart = translations + 8 * count;
    QByteArray header, originalTable, translationTable, strings;
    QList<std::pair<quint32, quint32>> originalSpans, translationSpans;
    for (const auto &[original, translation] : messages) {
        // Offsets count from the start of the file and must be taken before the text is appended.
        // The length leaves out the NUL that follows: in kChinese the empty first original is {0,
        // 124}, the next one {18, 125}.
        originalSpans.append({quint32(original.size()), stringsStart + quint32(strings.size())});
        strings.append(original).append('\0');
    }
    for (const auto &[original, translation] : messages) {
        translationSpans.append({quint32(translation.size()), stringsStart + quint32(strings.size())});
        strings.append(translation).append('\0');
    }
    put32(header, 0x950412deU, bigEndian);
    put32(header, 0, bigEndian);
    put32(header, count, bigEndian);
    put32(header, originals, bigEndian);
    put32(header, translations, bigEndian);
    put32(header, 0, bigEndian);
    put32(header, stringsStart, bigEndian);
    for (const auto &[length, offset] : originalSpans) {
        put32(originalTable, length, bigEndian);
        put32(originalTable, offset, bigEndian);
    }
    for (const auto &[length, offset] : translationSpans) {
        put32(translationTable, length, bigEndian);
        put32(translationTable, offset, bigEndian);
    }
    return header + originalTable + translationTable + strings;
}

QByteArray utf8(const char *text) { return QByteArray(text); }

// The empty original carries the header entry, and "Untranslated Land" has an empty translation.
// The plural pair needs explicit lengths, 5 + 1 + 6 = 12 and 3 + 1 + 4 = 8, since a plain literal
// would end at its first NUL.
const Messages kChinese{
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"Korea, Republic of", utf8("大韩民国")},
    {"South Korea", utf8("韩国")},
    {"United States", utf8("美国")},
    {"Untranslated Land", ""},
    {QByteArray("apple\0apples", 12), QByteArray("one\0many", 8)},
};

// Only the first three entries count as countries: the fourth has a code of three letters, the
// last has no name. KR alone has a common name, and that is the text the list shows and looks up
// in a catalogue.
const char *kTable = R"({
  "3166-1": [
    {"alpha_2": "US", "alpha_3": "USA", "name": "United States", "numeric": "840"},
    {"alpha_2": "KR", "alpha_3": "KOR", "common_name": "South Korea", "name": "Korea, Republic of", "numeric": "410"},
    {"alpha_2": "UL", "alpha_3": "ULX", "name": "Untranslated Land", "numeric": "999"},
    {"alpha_2": "ZZZ", "name": "Not A Code"},
    {"alpha_2": "NN"}
  ]
})";

bool writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

class CountryListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(writeFile(tablePath(), kTable));
        ASSERT_TRUE(writeFile(moPath(QStringLiteral("zh_CN")), buildMo(kChinese)));
        ASSERT_TRUE(writeFile(moPath(QStringLiteral("ja")), buildMo({{"United States", utf8("アメリカ合衆国")}}, true)));
        // Byte 200 lies past the tables, which end at 124, but before the first translation at
        // 201, so the header looks sound and the damage shows only in the strings.
        ASSERT_TRUE(writeFile(moPath(QStringLiteral("de")), buildMo(kChinese).left(200)));
        ASSERT_TRUE(writeFile(moPath(QStringLiteral("fr")), QByteArray("\xde\xad\xbe\xef") + buildMo(kChinese).mid(4)));
    }

    QString tablePath() const { return dir.filePath(QStringLiteral("iso_3166-1.json")); }
    QString localeDir() const { return dir.filePath(QStringLiteral("locale")); }
    // The folder is named by the gettext locale, not by the language the list is asked for:
    // zh_hans finds its catalogue under zh_CN.
    QString moPath(const QString &locale) const {
        return localeDir() + QLatin1Char('/') + locale + QStringLiteral("/LC_MESSAGES/iso_3166-1.mo");
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(CountryListTest, NamesByCodeAndLanguage) {
    LinuxCountryList list(tablePath(), localeDir());
    struct Case {
        const char *code;
        const char *language;
        // No value means that the language cannot be served or the code has no name. A catalogue
        // that loads but lacks the text gives the English name instead, as for UL.
        std::optional<QString> expected;
    } cases[] = {
        {"US", "en", QStringLiteral("United States")},
        {"us", "en", QStringLiteral("United States")},
        {"KR", "en", QStringLiteral("South Korea")}, // the everyday name before the formal one
        {"US", "zh_hans", QStringLiteral("美国")},
        {"kr", "zh_hans", QStringLiteral("韩国")},
        {"UL", "zh_hans", QStringLiteral("Untranslated Land")}, // the catalogue lacks it: English
        {"US", "ja", QStringLiteral("アメリカ合衆国")},            // a big-endian catalogue
        {"ZZ", "en", std::nullopt},
        {"ZZ", "zh_hans", std::nullopt},
        {"NN", "en", std::nullopt}, // an entry without a name
        {"u1", "en", std::nullopt},
        {"USA", "en", std::nullopt},
        {"", "en", std::nullopt},
        {"U", "en", std::nullopt},
        {"ÜS", "en", std::nullopt},
        {"US", "es", std::nullopt},       // no catalogue for the language
        {"US", "de", std::nullopt},       // a catalogue cut short
        {"US", "fr", std::nullopt},       // a catalogue with a bad magic number
        {"US", "../zh_CN", std::nullopt}, // not a language, so never a path
        {"US", "", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.language);
        EXPECT_EQ(list.name(QString::fromUtf8(c.code), QString::fromUtf8(c.language)), c.expected);
    }
}

TEST_F(CountryListTest, CodesAreTheNamedTwoLetterEntries) {
    LinuxCountryList list(tablePath(), localeDir());
    QStringList codes = list.codes();
    codes.sort();
    // Entries without a name or with a longer code are no countries of the list.
    EXPECT_EQ(codes, (QStringList{"KR", "UL", "US"}));
    ASSERT_TRUE(QFile::remove(tablePath()));
    // The first list has already read the table, so it takes a new one to notice that the file is
    // gone.
    EXPECT_TRUE(LinuxCountryList(tablePath(), localeDir()).codes().isEmpty());
}

TEST_F(CountryListTest, FilesAreReadOnceAtFirstUse) {
    LinuxCountryList list(tablePath(), localeDir());
    // Nothing is read before a question needs it.
    ASSERT_TRUE(writeFile(tablePath(), QByteArray(kTable).replace("United States", "Before")));
    EXPECT_EQ(list.name(QStringLiteral("US"), QStringLiteral("en")), QStringLiteral("Before"));
    // This question also loads the Chinese catalogue, which the later answer for KR needs once the
    // file is removed.
    EXPECT_EQ(list.name(QStringLiteral("US"), QStringLiteral("zh_hans")), QStringLiteral("Before")); // untranslated now
    ASSERT_TRUE(QFile::remove(tablePath()));
    ASSERT_TRUE(QFile::remove(moPath(QStringLiteral("zh_CN"))));
    EXPECT_EQ(list.name(QStringLiteral("US"), QStringLiteral("en")), QStringLiteral("Before"));
    EXPECT_EQ(list.name(QStringLiteral("KR"), QStringLiteral("zh_hans")), QStringLiteral("韩国"));
    // A catalogue that failed stays failed; one that was missing is not looked for again.
    EXPECT_EQ(list.name(QStringLiteral("US"), QStringLiteral("es")), std::nullopt);
    // The new catalogue is good and does translate "Before", so only the remembered miss explains
    // the empty answer.
    ASSERT_TRUE(writeFile(moPath(QStringLiteral("es")), buildMo({{"Before", "Antes"}})));
    EXPECT_EQ(list.name(QStringLiteral("US"), QStringLiteral("es")), std::nullopt);
}

TEST_F(CountryListTest, MissingOrBrokenTableGivesNoNames) {
    // The null array stands for a missing file, the second is cut off inside an object, and the
    // third is valid JSON whose top level is an array, not an object.
    for (const QByteArray &table : {QByteArray(), QByteArray("{\"3166-1\": [ {\"alpha_2\": \"US\""), QByteArray("[1, 2]")}) {
        SCOPED_TRACE(table.toStdString());
        if (table.isNull()) QFile::remove(tablePath());
        else ASSERT_TRUE(writeFile(tablePath(), table));
        LinuxCountryList list(tablePath(), localeDir());
        EXPECT_EQ(list.name(QStringLiteral("US"), QStringLiteral("en")), std::nullopt);
        EXPECT_EQ(list.name(QStringLiteral("US"), QStringLiteral("zh_hans")), std::nullopt);
    }
}

TEST(MoCatalog, ReadsBothByteOrders) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const auto messages = parseMoCatalog(buildMo(kChinese, bigEndian));
        ASSERT_TRUE(messages);
        EXPECT_EQ(messages->value("United States"), utf8("美国"));
        EXPECT_EQ(messages->value("apple"), QByteArray("one")); // the singular of a plural entry
        EXPECT_FALSE(messages->contains(""));                  // the header is no message
        EXPECT_FALSE(messages->contains("Untranslated Land"));
        EXPECT_EQ(messages->size(), 4);
    }
    // No messages leave just the 28 bytes of header, which make a good catalogue that happens to
    // be empty, not a failure.
    const auto empty = parseMoCatalog(buildMo({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(MoCatalog, DamagedDataGivesNothing) {
    const QByteArray good = buildMo(kChinese);
    ASSERT_TRUE(parseMoCatalog(good));
    // Every prefix of the file cuts off part of a string, a table or the header.
    for (qsizetype size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(parseMoCatalog(good.left(size)));
    }

    // Overwrites one 32-bit word in a copy, so good stays whole and each case has a single fault.
    // The header has its magic at 0, revision at 4, count at 8 and the table offsets at 12 and 16.
    const auto patched = [&good](qsizetype at, quint32 value, bool bigEndian = false) {
        QByteArray word;
        put32(word, value, bigEndian);
        return QByteArray(good).replace(at, 4, word);
    };
    const qsizetype firstOriginal = 28;
    struct Case {
        const char *name;
        // Some values would pass a bounds check made in 32 bits: with a count of 0xffffffff the
        // end of the originals, 28 + 8 * 0xffffffff, wraps to 20, and a length of 0xffffffff from
        // offset 124 wraps to 123. A table that starts 8 bytes before the end has room for one
        // entry of its six.
        QByteArray data;
    } cases[] = {
        {"bad magic", patched(0, 0x12345678U)},
        {"unknown major revision", patched(4, 0x00020000U)},
        {"count past the end", patched(8, 0x10000000U)},
        {"largest count", patched(8, 0xffffffffU)},
        {"original table past the end", patched(12, quint32(good.size() - 8))},
        {"translation table past the end", patched(16, 0xfffffff0U)},
        {"string offset past the end", patched(firstOriginal + 4, 0xffffffffU)},
        {"string length past the end", patched(firstOriginal, 0xffffffffU)},
        {"string without its NUL", patched(firstOriginal + 8, 3)}, // "Korea..." cut to "Kor", no NUL after it
        {"magic in the other byte order than the rest", patched(0, 0x950412deU, true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parseMoCatalog(c.data));
    }
}

TEST(LinuxCountryListSystem, NamesFromTheInstalledData) {
    LinuxCountryList list;
    if (!QFileInfo::exists(QStringLiteral("/usr/share/iso-codes/json/iso_3166-1.json")))
        GTEST_SKIP() << "the iso-codes package is not installed";
    EXPECT_EQ(list.name(QStringLiteral("us"), QStringLiteral("en")), QStringLiteral("United States"));
    EXPECT_EQ(list.name(QStringLiteral("XX"), QStringLiteral("en")), std::nullopt);
    // The English names have been checked by now; the table can be installed without this
    // catalogue.
    if (!QFileInfo::exists(QStringLiteral("/usr/share/locale/zh_CN/LC_MESSAGES/iso_3166-1.mo")))
        GTEST_SKIP() << "no Simplified Chinese catalogue of the iso-codes package";
    EXPECT_EQ(list.name(QStringLiteral("US"), QStringLiteral("zh_hans")), QStringLiteral("美国"));
}
