#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "app/foundation/taskscope.h"
#include "app/ui/dialogservice.h"

#include <vector>

namespace vesk {

class ApiClient;
class AppContext;
class DialogService;
class HostDiscovery;
class HostReload;
class HostState;
class LocalisationController;
class Navigator;
class Preferences;
class RemoteConfig;
class SecureValueStore;
class ShareService;
class SnackBar;
class TunnelService;
class UrlOpener;

struct DiagnosticsDeps {
    HostState &hosts;
    HostDiscovery &discovery;
    ApiClient &api;
    RemoteConfig &config;
    AppContext &context;
    SecureValueStore &secure;
    Preferences &prefs;
    TunnelService &tunnel;
    DialogService &dialogs;
    Navigator &navigator;
    UrlOpener &urls;
    const LocalisationController &l10n;
    HostReload &reload;
    // The clipboard a pressed row is copied to, and the bar that says so.
    ShareService &share;
    SnackBar &snackBar;
    const ErrorReporter &errors;
};

// The machine's description rows ("key ==> value").
QVariantMap diagnosticsDeviceInfo();
// Whether an app word holds anything but letters, digits, "_", "." and "-".
bool hasInvalidAppWordCharacters(const QString &word);

// The administrators' maintenance section: identity rows, the host state, the
// needle test and the switch to another host and app word.
class DiagnosticsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The about screen builds its diagnostics.")
    Q_PROPERTY(QStringList infoRows READ infoRows NOTIFY changed)
    Q_PROPERTY(QStringList clipboardRows READ clipboardRows NOTIFY changed)
    Q_PROPERTY(QStringList deviceRows READ deviceRows NOTIFY changed)
    Q_PROPERTY(QVariantList probeRows READ probeRows NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString hostHint READ hostHint NOTIFY changed)
    // Texts whose test runs: a pending heartbeat or a needle test of its entry.
    Q_PROPERTY(QStringList testingHosts READ testingHosts NOTIFY changed)
    Q_PROPERTY(QString hostUrl MEMBER m_hostUrl NOTIFY fieldsChanged)
    Q_PROPERTY(QString appWord MEMBER m_appWord NOTIFY fieldsChanged)
    Q_PROPERTY(QString needleUrl MEMBER m_needleUrl NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool needleBusy READ needleBusy NOTIFY changed)
public:
    explicit DiagnosticsState(DiagnosticsDeps deps, QObject *parent = nullptr);
    ~DiagnosticsState() override;

    QStringList infoRows() const;
    QStringList clipboardRows() const;
    QStringList deviceRows() const;
    QVariantList probeRows() const;
    // Sections 17 to 21: {title, kind ("host" or "needle"), entries: [{text, testing}]}.
    QVariantList sections() const;
    QString hostHint() const;
    QStringList testingHosts() const;
    bool busy() const { return m_busy; }
    bool needleBusy() const { return m_needleBusy; }

    QString hostUrl() const { return m_hostUrl; }
    void setHostUrl(const QString &v) { m_hostUrl = v; }
    QString appWord() const { return m_appWord; }
    void setAppWord(const QString &v) { m_appWord = v; }
    void setNeedleUrl(const QString &v) { m_needleUrl = v; }

    Q_INVOKABLE void testHost(const QString &host);
    Q_INVOKABLE void runNeedleTest(const QString &url = {});
    // False when busy: nothing started.
    Q_INVOKABLE bool switchServiceApp();
    Q_INVOKABLE void copy(const QString &text);
    // A tapped row: host and page texts come from outside, so they go through
    // the application's URL opener with that origin.
    Q_INVOKABLE void openLink(const QString &text);

    // The awaitable forms (tests).
    QCoro::Task<> needleTest(QString url);
    // Yields false, having done nothing, while busy; ends once the switch
    // it started, its apply and rollback included, is over.
    QCoro::Task<bool> switchService();

Q_SIGNALS:
    void changed();
    void fieldsChanged();

private:
    friend struct DiagnosticsAccess;
    void rebuild() { emit changed(); }
    void tick();
    QCoro::Task<> applyServiceApp();
    void showServiceSwitchError(const QString &message, const QList<QVariantMap> &failures = {});
    QString row(const QString &key, const QString &prefix, const QString &name, const QString &value) const;
    QString text(const QString &key, const std::optional<QString> &fallback = std::nullopt, const QVariantMap &params = {}) const;
    QCoro::Task<> applyServiceSteps(QString word, QString oldWord, std::shared_ptr<bool> storageReplaced);

    DiagnosticsDeps m_deps;
    TaskScope m_tasks;

    QVariant m_coreVersion;
    QString m_hostUrl;
    QString m_appWord;
    QString m_needleUrl;
    bool m_busy = false;
    bool m_needleBusy = false;
    QSet<QString> m_testing;
    std::vector<DialogHandle> m_results; // the needle tests' result dialogs
    QTimer m_refresh;
    // Shared with running work, which must not touch the section once it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vesk
