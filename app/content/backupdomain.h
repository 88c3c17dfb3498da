#pragma once
#include "app/foundation/taskscope.h"
#include "app/ui/appdialog.h"
#include "app/ui/dialogservice.h"
#include "platform/fileoutcome.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace vesk {

class AnalyticsService;
class AppContext;
class ConfigValues;
class LocalisationController;
class ViewImages;

inline constexpr auto kBackupDomainImage = "marvet_backup_qr_code.png";

struct BackupDomainDeps {
    const ConfigValues &config;
    // The service's official web site, this build's default backup domain.
    QString builtInDomain;
    const LocalisationController &l10n;
    AppContext &context;
    DialogService &dialogs;
    ViewImages &images;
    AnalyticsService &analytics;
    const ErrorReporter &errors;
};

// The backup-domain view inside its dialog: the configured "backup_domain"
// (the build's official web site when absent) as a QR code on a card, and the
// button that saves the card as a picture.
class BackupDomainState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The backup-domain dialog builds its state.")
    Q_MOC_INCLUDE(<QQuickItem>)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString domain READ domain CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
public:
    BackupDomainState(BackupDomainDeps deps, QObject *parent = nullptr);

    QString appName() const { return m_appName; }
    QString domain() const { return m_domain; }
    bool saving() const { return m_saving; }
    // The dialog the view is shown in, which a save closes.
    void setHolder(DialogHandle holder) { m_holder = holder; }

    // The save button, given the card to capture. A press while a save runs
    // does nothing.
    Q_INVOKABLE void save(QQuickItem *card);
    // The same, awaitable: "save_backup_domain" is logged once the file is written.
    QCoro::Task<FileOutcome> saveCard(QPointer<QQuickItem> card);

Q_SIGNALS:
    void changed();

private:
    BackupDomainDeps m_deps;
    QString m_appName;
    QString m_domain;
    DialogHandle m_holder;
    bool m_saving = false;
    TaskScope m_tasks;
};

// The dialog holding nothing but the backup-domain view.
AppDialog buildBackupDomainDialog(BackupDomainState *state);

// Shows the backup-domain dialog for the route names "backupDomain",
// "backupdomain" and "backup-domain".
class BackupDomainDialogs : public QObject {
    Q_OBJECT
public:
    explicit BackupDomainDialogs(BackupDomainDeps deps, QObject *parent = nullptr) : QObject(parent), m_deps(deps) {}

    // Completes when the dialog has closed.
    QCoro::Task<> showBackupDomainDialog();

private:
    BackupDomainDeps m_deps;
};

} // namespace vesk
