#pragma once
#include "app/content/adslot.h"

#include <chrono>

namespace vesk {

class ContentLists;
class ErrorReporter;
class LocalisationController;
class Preferences;

// What the recommended-sites and FAQ screens work with, handed over by the
// composition root when a page or the sites dialog is built.
struct ContentScreenDeps {
    ContentLists &lists;
    const LocalisationController &l10n;
    Preferences &prefs;
    AnalyticsService &analytics;
    const ConfigValues &config;
    UrlOpener &urls;
    // The banner of the sites screen.
    AdSlotDeps adSlots;
    const ErrorReporter &errors;
};

} // namespace vesk
