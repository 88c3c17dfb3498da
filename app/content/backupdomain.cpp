#include "app/content/backupdomain.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/appdisplayname.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/viewimages.h"

#include <QQuickItem>

namespace vesk {

BackupDomainState::BackupDomainState(BackupDomainDeps deps, QObject *parent)
    : QObject(parent), m_deps(deps), m_appName(resolveAppDisplayName(deps.l10n, deps.context)),
      m_domain(deps.config.value(QStringLiteral("backup_domain")).value_or(deps.builtInDomain)), m_tasks(deps.errors) {}

void BackupDomainState::save(QQuickItem *card) {
    if (m_saving) return;
    m_tasks.start(saveCard(card));
}

QCoro::Task<FileOutcome> BackupDomainState::saveCard(QPointer<QQuickItem> card) {
    // The dialog may close while the card is written, and this state with it:
    // past the wait only copies are used, and the flag only while it lives.
    const Liveness alive = m_tasks.liveness();
    const BackupDomainDeps deps = m_deps;
    m_saving = true;
    emit changed();
    const QString file = QString::fromLatin1(kBackupDomainImage);
    const QString message = deps.l10n.translate(QStringLiteral("backup_domain_qr_saved"), {{QStringLiteral("file"), file}});
    VESK_AWAIT_AS(const FileOutcome outcome, deps.images.saveViewImage(card, file, message, m_holder));
    // Only a picture that is really there counts as saved.
    if (outcome.ok()) deps.analytics.logEvent(QStringLiteral("save_backup_domain"), {});
    if (alive) {
        m_saving = false;
        emit changed();
    }
    co_return outcome;
}

AppDialog buildBackupDomainDialog(BackupDomainState *state) {
    AppDialog d;
    d.contentSource = QStringLiteral("qrc:/Vesk/BackupDomainPage.qml");
    d.contentProperties = {{QStringLiteral("backupDomain"), QVariant::fromValue(state)}};
    return d;
}

QCoro::Task<> BackupDomainDialogs::showBackupDomainDialog() {
    // Owned here, so that it goes with the application even if the dialog
    // never closes; the view lets go of it when the dialog closes.
    auto *state = new BackupDomainState(m_deps, this);
    const DialogHandle handle = m_deps.dialogs.open(buildBackupDomainDialog(state));
    state->setHolder(handle);
    VESK_AWAIT(handle.result());
    state->deleteLater();
}

} // namespace vesk
