#pragma once

namespace vesk {

class AccountController;
class AccountPrompts;
class AdOverlayService;
class AnalyticsService;
class ApiClient;
class DialogService;
class ErrorReporter;
class ImageFiles;
class LocalisationController;
class Navigator;
class PlansController;
class RemoteConfig;
class ShareService;
class SnackBar;
class ViewImages;

// What the referral, device-refer and points history pages work with,
// handed over by the composition root when a page is built.
struct ReferralScreenDeps {
    AccountController &account;
    PlansController &plans;
    ApiClient &api;
    AccountPrompts &prompts;
    RemoteConfig &config;
    LocalisationController &l10n;
    AnalyticsService &analytics;
    DialogService &dialogs;
    Navigator &navigator;
    AdOverlayService &ads;
    ShareService &share;
    ImageFiles &imageFiles;
    ViewImages &viewImages;
    SnackBar &snackBar;
    const ErrorReporter &errors;
};

} // namespace vesk
