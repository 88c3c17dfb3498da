#pragma once
#include "app/backend/diagnosticsstate.h"

namespace vesk {

class AccountController;
class AnalyticsService;
class AppContext;
class BrandAssets;
class ErrorReporter;
class LocalisationController;
class Menus;
class Navigator;
class RemoteConfig;
class UpdateCheck;

// What the about and contact screens work with, handed over by the
// composition root when a page is built.
struct AboutScreenDeps {
    BrandAssets &brand;
    AppContext &context;
    const LocalisationController &l10n;
    const RemoteConfig &config;
    const AccountController &account;
    const Menus &menus;
    Navigator &navigator;
    UpdateCheck &updates;
    AnalyticsService &analytics;
    // The administrators' diagnostics section of the about screen.
    DiagnosticsDeps diagnostics;
    const ErrorReporter &errors;
};

} // namespace vesk
