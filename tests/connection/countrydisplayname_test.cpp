/*
 * Checks the country name shown to the user, with a fake country list supplying the names. Each
 * case stores a "countryCode" preference, builds a CountryState from it and picks a language; the
 * name must then come from the list in that language. A code the list lacks, or no code, gives the
 * translated "not_applicable" text.
 */
#include "app/backend/countrydisplayname.h"
#include "app/backend/countrystate.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "fakes/fakecountrylist.h"
#include "l10ntestsupport.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(CountryDisplayNameTest, NameInTheHoldersLanguageElseNotApplicable) {
    test::TestRoot world;
    FakeCountryList &list = *world.countries;
    list.names[QStringLiteral("en")][QStringLiteral("US")] = QStringLiteral("United States");
    list.names[QStringLiteral("zh_hans")][QStringLiteral("US")] = QStringLiteral("美国");
    LocalisationController &localisation = world->l10n;
    ASSERT_TRUE(test::waitForTables(localisation, QStringLiteral("not_applicable")));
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
        if (c.stored) world->prefs.setValue(QStringLiteral("countryCode"), QString::fromUtf8(c.stored));
        else world->prefs.remove(QStringLiteral("countryCode"));
        CountryState country(world->prefs, world->api, localisation); // reads the preference afresh
        localisation.setLanguage(QString::fromUtf8(c.language));
        const QString notApplicable = localisation.translate(QStringLiteral("not_applicable"));
        // A text equal to its key would mean the translation is absent, and the rows without a
        // name would then prove nothing.
        ASSERT_NE(notApplicable, QStringLiteral("not_applicable"));
        EXPECT_EQ(countryDisplayName(localisation, country, list), c.expected ? QString::fromUtf8(c.expected) : notApplicable);
        // The list is asked with the bare code: "US_auto" in zh_hans gives "US/zh_hans", and no
        // preference gives "/en".
        EXPECT_EQ(list.asked.last(), country.currentCountryCode() + QLatin1Char('/') + QString::fromUtf8(c.language));
    }
}
