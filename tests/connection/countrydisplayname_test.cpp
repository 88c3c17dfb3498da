#include "app/backend/apiclient.h"
#include "app/connection/countrydetection.h"
#include "app/connection/countrydisplayname.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"
#include "fakes/fakecountrylist.h"
#include "support/asynctest.h"
#include "support/sharedpreferences.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

class CountryDisplayNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = test::sharedPreferences();
        list = std::make_shared<FakeCountryList>();
        list->names[QStringLiteral("en")][QStringLiteral("US")] = QStringLiteral("United States");
        list->names[QStringLiteral("zh_hans")][QStringLiteral("US")] = QStringLiteral("美国");
        setCountryList(list);
    }
    void TearDown() override {
        setCountryList(nullptr);
        prefs->remove(QStringLiteral("countryCode"));
        resetCountryState();
    }

    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<FakeCountryList> list;
};

} // namespace

TEST_F(CountryDisplayNameTest, NameInTheHoldersLanguageElseNotApplicable) {
    LocalisationController localisation(QStringLiteral("en_US"), nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        return localisation.tables().value(QStringLiteral("en")).contains(QStringLiteral("not_applicable")) &&
               localisation.tables().value(QStringLiteral("zh_hans")).contains(QStringLiteral("not_applicable"));
    }));
    struct Case {
        const char *stored; // the preference "countryCode"; nullptr: none
        const char *language;
        const char *expected; // nullptr: the language's "not_applicable" text
    } cases[] = {
        {"US", "en", "United States"},
        {"US_auto", "zh_hans", "美国"},
        {"ZZ", "en", nullptr},
        {"ZZ_auto", "zh_hans", nullptr},
        {nullptr, "en", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " " + c.language);
        if (c.stored) prefs->setValue(QStringLiteral("countryCode"), QString::fromUtf8(c.stored));
        else prefs->remove(QStringLiteral("countryCode"));
        resetCountryState();
        localisation.setLanguage(QString::fromUtf8(c.language));
        const QString notApplicable = localisation.translate(QStringLiteral("not_applicable"));
        ASSERT_NE(notApplicable, QStringLiteral("not_applicable"));
        EXPECT_EQ(countryDisplayName(&localisation), c.expected ? QString::fromUtf8(c.expected) : notApplicable);
        EXPECT_EQ(list->asked.last(), currentCountryCode() + QLatin1Char('/') + QString::fromUtf8(c.language));
    }
}
