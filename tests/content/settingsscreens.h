#pragma once
// The main menu, settings, language and country pages over the composition
// root's services, with a recording navigator, a scripted country detector
// and a tunnel service of their own that finds the core library or not.
#include "app/content/countrydetector.h"
#include "app/content/settingsscreendeps.h"
#include "app/tunnel/tunnelservice.h"
#include "backend/recordingnavigator.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test {

// Counts the detections asked for; a detection makes its code the country.
class RecordingDetector : public CountryDetector {
public:
    explicit RecordingDetector(CountryState &country) : m_country(country) {}
    QCoro::Task<> detectCountry() override {
        ++runs;
        if (!found.isEmpty()) m_country.setCountryCode(found);
        co_return;
    }
    int runs = 0;
    QString found;

private:
    CountryState &m_country;
};

class SettingsScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // The built-in tables load right after the root is built.
        ASSERT_TRUE(waitUntil([&] {
            for (const QString &lang : LocalisationController::supportedLanguages())
                if (!world->l10n.tables().value(lang).contains(QStringLiteral("setting_title"))) return false;
            return true;
        }));
        useCoreLibrary(false);
    }

    // The tunnel of the pages built from now on drives the tunnel with the
    // core library beside it, or without.
    void useCoreLibrary(bool present) {
        TunnelOptions options;
        options.coreLibraryPath = present ? QCoreApplication::applicationFilePath() : QStringLiteral("/nonexistent/vesk/libcore.so");
        tunnel = std::make_unique<TunnelService>(world->prefs, world->analytics, world->context, world->user, world->config,
                                                 *world->platformLayers.vpnChannel, world->errors, options);
    }

    SettingsScreenDeps deps() {
        CompositionRoot &r = *world;
        return SettingsScreenDeps{r.menus, r.account,   r.config,    r.l10n,          r.context,        r.brand,
                                  navigator, *tunnel,   r.prefs,     r.dialogs,       r.analytics,      r.country,
                                  *world.countries, *world.flags, detector, r.errors};
    }

    // The analytics events of one name, in order.
    QList<QVariantMap> events(const QString &name) const {
        QList<QVariantMap> out;
        for (const auto &e : world.sink->events)
            if (e.name == name) out << e.params;
        return out;
    }

    TestRoot world;
    RecordingNavigator navigator;
    RecordingDetector detector{world->country};
    std::unique_ptr<TunnelService> tunnel;
};

} // namespace vesk::test
