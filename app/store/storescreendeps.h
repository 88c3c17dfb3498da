#pragma once

namespace vesk {

class AccessListController;
class AccountController;
class AccountPrompts;
class AnalyticsService;
class AppContext;
class ConfigValues;
class DialogService;
class ErrorReporter;
class LocalisationController;
class Navigator;
class PlansController;
class RemoteConfig;
class ShareService;
class StorePurchases;
class UrlOpener;

// What the store and payment pages work with, handed over by the
// composition root when a page is built.
struct StoreScreenDeps {
    PlansController &plans;
    AccessListController &orders;
    AccountController &account;
    AccountPrompts &prompts;
    RemoteConfig &config;
    LocalisationController &l10n;
    AnalyticsService &analytics;
    AppContext &context;
    DialogService &dialogs;
    Navigator &navigator;
    UrlOpener &urls;
    const ErrorReporter &errors;
    StorePurchases &purchases;
    // The clipboard the payment address is copied to.
    ShareService &share;
};

} // namespace vesk
