#pragma once

namespace vesk {

class AccountController;
class AnalyticsService;
class AppContext;
class BrandAssets;
class CountryDetector;
class CountryList;
class CountryState;
class DialogService;
class ErrorReporter;
class FlagSource;
class LocalisationController;
class Menus;
class Navigator;
class Preferences;
class RemoteConfig;
class TunnelService;

// What the main menu, the settings page and the language and country pages
// work with, handed over by the composition root when a page is built.
struct SettingsScreenDeps {
    Menus &menus;
    AccountController &account;
    RemoteConfig &config;
    LocalisationController &l10n;
    AppContext &context;
    BrandAssets &brand;
    Navigator &navigator;
    TunnelService &tunnel;
    Preferences &prefs;
    DialogService &dialogs;
    AnalyticsService &analytics;
    CountryState &country;
    CountryList &countries;
    FlagSource &flags;
    CountryDetector &detector;
    const ErrorReporter &errors;
};

} // namespace vesk
