/*
 * Shows the recommended sites in a dialog and stays suspended until it closes. Each showing builds
 * its own state, whose closeRequested closes that dialog's handle; current() exposes the state
 * meanwhile.
 */
#include "app/content/topsitesdialog.h"

#include "app/content/topsitesstate.h"
#include "app/foundation/awaitnamed.h"
#include "app/ui/dialogservice.h"

#include <QPointer>

namespace vesk {

TopSitesDialog::TopSitesDialog(ContentScreenDeps deps, DialogService &dialogs, QObject *parent)
    : QObject(parent), m_deps(deps), m_dialogs(dialogs), m_tasks(deps.errors) {}

QCoro::Task<> TopSitesDialog::show() {
    QPointer<TopSitesDialog> self(this);
    QPointer<TopSitesState> state = new TopSitesState(m_deps, true, m_tick, this);
    AppDialog dialog;
    dialog.contentSource = QStringLiteral("qrc:/Vesk/TopSitesDialogContent.qml");
    dialog.contentProperties = {{QStringLiteral("sites"), QVariant::fromValue<QObject *>(state.data())}};
    const DialogHandle handle = m_dialogs.open(dialog);
    connect(state.data(), &TopSitesState::closeRequested, state.data(), [handle] { handle.close(); });
    m_current = state;
    VESK_AWAIT(handle.result());
    // The wait may outlive this object, so the guard comes before any member is touched.
    if (!self) co_return;
    // A later show() may have stored its own state here; that one stays.
    if (m_current == state) m_current = nullptr;
    // Stops its countdown; the view lets go of it with the dialog.
    if (state) state->deleteLater();
}

} // namespace vesk
