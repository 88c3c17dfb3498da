/*
 * Shows the dialogs of a region test and carries their outcome back to the test. The builders only
 * fill in an AppDialog from translated texts; the DialogRegionTestUi methods open it and read the
 * result. The handle of the running test's dialog is kept from showTestDialog() until
 * closeTestDialog().
 */
#include "app/connection/dialogregiontestui.h"

#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"

namespace vesk {

namespace {
constexpr QRgb kWarningYellow = 0xFFFBC02D;

// Handle and callback are taken by value, so the coroutine frame keeps them for as long as the
// dialog stays open.
QCoro::Task<> cancelOnButton(DialogHandle handle, std::function<void()> onCancel) {
    VESK_AWAIT_AS(const QVariant result, handle.result());
    // Only the button closes it with true; a close by the test itself does not cancel.
    if (result.typeId() == QMetaType::Bool && result.toBool() && onCancel) onCancel();
}
} // namespace

// The text keys are composed: prefix "a" and user type "b" read "a_title", "a_msg" and "a_button",
// with the "b_user" text filled in as user_type.
AppDialog buildRegionNotAllowedDialog(const LocalisationController &l10n, const QString &prefix, const QString &userType) {
    const QColor yellow = QColor::fromRgba(kWarningYellow);
    AppDialog d;
    d.title = l10n.translate(prefix + QStringLiteral("_title"));
    d.titleColor = yellow;
    d.icon = DialogIcon::glyph(MaterialIcon::NotAllowed, 60, yellow);
    d.message = l10n.translate(prefix + QStringLiteral("_msg"),
                          {{QStringLiteral("user_type"), l10n.translate(userType + QStringLiteral("_user"))}});
    d.dismissText = l10n.translate(prefix + QStringLiteral("_button"));
    return d;
}

AppDialog buildRegionTestDialog(const LocalisationController &l10n) {
    AppDialog d;
    const QString message = l10n.translate(QStringLiteral("region_select"));
    // With no translation the message stays unset instead of becoming an empty text.
    if (!message.isEmpty()) d.message = message;
    d.icon = DialogIcon::progress(4);
    d.dismissText = l10n.translate(QStringLiteral("cancel_node_test"));
    // Neither a click outside nor Escape closes the dialog, which leaves the user the button, the
    // one way that reports a cancel.
    d.barrierDismissible = false;
    d.escapeCloses = false;
    return d;
}

AppDialog buildRegionNoServerDialog(const LocalisationController &l10n) {
    AppDialog d;
    d.title = l10n.translate(QStringLiteral("region_no_server"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    return d;
}

bool DialogRegionTestUi::mounted() const { return m_navigator.mounted(); }

QCoro::Task<bool> DialogRegionTestUi::showNotAllowed(QString prefix, QString userType) {
    // Named first: no temporaries in the awaited expression.
    const AppDialog dialog = buildRegionNotAllowedDialog(m_l10n, prefix, userType);
    VESK_AWAIT_AS(const QVariant result, m_dialogs.show(dialog));
    // Closing without a Bool result counts as false.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

void DialogRegionTestUi::openStore(QVariantMap query) {
    OpenRouteOptions options;
    // An empty query is left out of the options altogether.
    if (!query.isEmpty()) options.query = query;
    m_navigator.startOpenRoute(QStringLiteral("store"), options);
}

void DialogRegionTestUi::showTestDialog(std::function<void()> onCancel) {
    m_testDialog = m_dialogs.open(buildRegionTestDialog(m_l10n));
    // The watcher gets its own copy of the handle, so resetting the member doesn't disturb its
    // wait.
    m_tasks.start(cancelOnButton(m_testDialog, std::move(onCancel)));
}

void DialogRegionTestUi::closeTestDialog() {
    if (m_testDialog.isOpen()) m_testDialog.close();
    // Resetting the handle makes the next test start without the old dialog.
    m_testDialog = {};
}

void DialogRegionTestUi::closeTopPage() {
    if (m_navigator.mounted()) m_navigator.pop();
}

void DialogRegionTestUi::showNoServer() { m_dialogs.open(buildRegionNoServerDialog(m_l10n)); }

} // namespace vesk
