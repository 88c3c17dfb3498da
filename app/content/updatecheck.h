#pragma once
#include "app/foundation/taskscope.h"
#include "app/ui/appdialog.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>

namespace vesk {

class AnalyticsService;
class AppContext;
class DialogService;
class LocalisationController;
class Navigator;
class RemoteConfig;
class UrlOpener;

struct UpdateCheckOptions {
    // The mode from "update_all_channel"; off: the mode is "force".
    bool useChannelMode = true;
    // A configuration older than 60 s is refreshed first.
    bool refreshConfig = true;
    // A loading dialog while checking and a dialog when nothing newer is
    // offered; off: silent, the prompt after a short pause.
    bool interactive = true;
};

struct UpdateCheckDeps {
    RemoteConfig &config;
    AppContext &context;
    const LocalisationController &l10n;
    DialogService &dialogs;
    Navigator &navigator;
    UrlOpener &urls;
    AnalyticsService &analytics;
    const ErrorReporter &errors;
};

// The address the update is downloaded from: every "manifest" of the
// configured address becomes "manifest_<language>" unless the language is
// "en", then "v=" and the offered version follow after "?" or "&".
QString updateDownloadAddress(const QString &url, const QString &language, const QString &version);

// What the configuration's update block offers this application in a mode.
struct UpdateOffer {
    bool offered = false; // a newer version, in mode "check" or "force"
    bool forced = false;  // "force_version" is newer too, in mode "force"
    QString version;
    QString message;      // the block's release note
    QString address;      // updateDownloadAddress of the block's "url"
};
UpdateOffer evaluateUpdateOffer(const QVariantMap &updateInfo, const QString &mode, const QString &appVersion,
                                const QString &language);

AppDialog buildUpdatePromptDialog(const LocalisationController &l10n, const UpdateOffer &offer, bool forced);
AppDialog buildNoUpdateDialog(const LocalisationController &l10n);
// The prompt's button when its address cannot be opened.
AppDialog buildUpdateAddressErrorDialog(const LocalisationController &l10n);

// Compares the application's version with the update block of the remote
// configuration and prompts for a newer one. The configuration's
// "isUpdating" flag is set while a check, its prompt or its no-update dialog
// is under way, and a second check meanwhile returns at once.
//
// Callers: the home screen at its first frame (all options off), the about
// screen's button (useChannelMode off), and the account page when it returns
// home after an account deletion (resumeInterruptedCheck).
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(UpdateCheckDeps deps, QObject *parent = nullptr);

    // Completes when the check and what it showed have ended.
    QCoro::Task<> checkForUpdate(UpdateCheckOptions options = {});
    void startCheckForUpdate(UpdateCheckOptions options = {});
    // For the account page's return home: when a check was left under way,
    // clears its flag and checks again silently, without refreshing the
    // configuration. Nothing otherwise.
    void resumeInterruptedCheck();

    bool isUpdating() const;

private:
    void setUpdating(bool updating);

    UpdateCheckDeps m_deps;
    TaskScope m_tasks;
};

} // namespace vesk
