#include "app/connection/dialogregiontestui.h"

#include "app/ui/dialogbuilders.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"
#include "app/foundation/localisationcontroller.h"
#include "app/shell/openroute.h"

namespace vesk {

namespace {
constexpr QRgb kWarningYellow = 0xFFFBC02D;
constexpr int kGlyphLock = 0xE33C;

QCoro::Task<> cancelOnButton(DialogHandle handle, std::function<void()> onCancel) {
    QCoro::Task<QVariant> closed = handle.result();
    const QVariant result = co_await std::move(closed);
    // Only the button closes it with true; a close by the test itself does not cancel.
    if (result.typeId() == QMetaType::Bool && result.toBool() && onCancel) onCancel();
}
} // namespace

AppDialog buildRegionNotAllowedDialog(const QString &prefix, const QString &userType) {
    const QColor yellow = QColor::fromRgba(kWarningYellow);
    AppDialog d;
    d.title = translate(prefix + QStringLiteral("_title"));
    d.titleColor = yellow;
    d.icon = DialogIcon::glyph(kGlyphLock, 60, yellow);
    d.message = translate(prefix + QStringLiteral("_msg"),
                          {{QStringLiteral("user_type"), translate(userType + QStringLiteral("_user"))}});
    d.dismissText = translate(prefix + QStringLiteral("_button"));
    return d;
}

AppDialog buildRegionTestDialog() {
    AppDialog d;
    const QString message = translate(QStringLiteral("region_select"));
    if (!message.isEmpty()) d.message = message;
    d.icon = DialogIcon::progress(4);
    d.dismissText = translate(QStringLiteral("cancel_node_test"));
    d.barrierDismissible = false;
    d.escapeCloses = false;
    return d;
}

AppDialog buildRegionNoServerDialog() {
    AppDialog d;
    d.title = translate(QStringLiteral("region_no_server"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    return d;
}

bool DialogRegionTestUi::mounted() const {
    AppRouter *router = AppRouter::root();
    return router && router->isMounted();
}

QCoro::Task<bool> DialogRegionTestUi::showNotAllowed(QString prefix, QString userType) {
    // Named first: no temporaries in the awaited expression.
    const AppDialog dialog = buildRegionNotAllowedDialog(prefix, userType);
    QCoro::Task<QVariant> shown = DialogService::instance().show(dialog);
    const QVariant result = co_await std::move(shown);
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

void DialogRegionTestUi::openStore(QVariantMap query) {
    OpenRouteOptions options;
    if (!query.isEmpty()) options.query = query;
    startOpenRoute(QStringLiteral("store"), AppRouter::root(), options);
}

void DialogRegionTestUi::showTestDialog(std::function<void()> onCancel) {
    m_testDialog = DialogService::instance().open(buildRegionTestDialog());
    detach(cancelOnButton(m_testDialog, std::move(onCancel)));
}

void DialogRegionTestUi::closeTestDialog() {
    if (m_testDialog.isOpen()) m_testDialog.close();
    m_testDialog = {};
}

void DialogRegionTestUi::closeTopPage() {
    if (AppRouter *router = AppRouter::root(); router && router->isMounted()) router->pop();
}

void DialogRegionTestUi::showNoServer() { DialogService::instance().open(buildRegionNoServerDialog()); }

} // namespace vesk
