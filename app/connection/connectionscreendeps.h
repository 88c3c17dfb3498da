#pragma once

namespace vesk {

class AccessListController;
class AccountController;
class AnalyticsService;
class ApiClient;
class CountryList;
class CountryState;
class DialogService;
class ErrorReporter;
class LocalisationController;
class Navigator;
class NodeController;
class RemoteConfig;
class UrlOpener;

// What the node screens and the node panel work with, handed over by the
// composition root when a page is built.
struct ConnectionScreenDeps {
    NodeController &nodes;
    AccountController &account;
    AccessListController &orders;
    LocalisationController &l10n;
    RemoteConfig &config;
    ApiClient &api;
    AnalyticsService &analytics;
    DialogService &dialogs;
    Navigator &navigator;
    UrlOpener &urls;
    CountryState &country;
    CountryList &countries;
    const ErrorReporter &errors;
};

} // namespace vesk
