#include "app/content/updatecheck.h"

#include "app/backend/remoteconfig.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/apitext.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/ownedpause.h"
#include "app/foundation/versionrules.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/dialogservice.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"
#include "app/ui/urlopener.h"
#include "app/ui/materialicons.h"

#include <QScopeGuard>
#include <QUrl>

namespace vesk {

namespace {
const QString kUpdating = QStringLiteral("isUpdating");
constexpr QRgb kDarkYellow = 0xFFFBC02D;
// How long a check waits for a window to show it in.
constexpr std::chrono::seconds kNavigatorWait{30};
constexpr std::chrono::milliseconds kSilentPause{300};

QString blockText(const QVariantMap &block, const QString &key, const QString &fallback) {
    const QVariant v = block.value(key);
    return v.isValid() && !v.isNull() ? v.toString() : fallback;
}

bool isTrueResult(const QVariant &result) { return result.typeId() == QMetaType::Bool && result.toBool(); }
} // namespace

QString updateDownloadAddress(const QString &url, const QString &language, const QString &version) {
    QString address = url;
    if (language != QLatin1String("en") && address.contains(QLatin1String("manifest")))
        address.replace(QStringLiteral("manifest"), QStringLiteral("manifest_") + language);
    // The version comes from the configuration: encoded, it cannot add or end
    // a query parameter of its own.
    return address + querySeparator(address) + QStringLiteral("v=") + QString::fromLatin1(QUrl::toPercentEncoding(version));
}

UpdateOffer evaluateUpdateOffer(const QVariantMap &updateInfo, const QString &mode, const QString &appVersion,
                                const QString &language) {
    UpdateOffer offer;
    offer.version = blockText(updateInfo, QStringLiteral("version"), QStringLiteral("0"));
    const bool prompting = mode == QLatin1String("check") || mode == QLatin1String("force");
    offer.offered = prompting && isVersionGreater(offer.version, appVersion);
    offer.forced = mode == QLatin1String("force") &&
                   isVersionGreater(blockText(updateInfo, QStringLiteral("force_version"), QStringLiteral("0")), appVersion);
    offer.message = blockText(updateInfo, QStringLiteral("message"), QString());
    offer.address = updateDownloadAddress(blockText(updateInfo, QStringLiteral("url"), QString()), language, offer.version);
    return offer;
}

AppDialog buildUpdatePromptDialog(const LocalisationController &l10n, const UpdateOffer &offer, bool forced) {
    AppDialog d;
    d.icon = DialogIcon::glyph(MaterialIcon::Update, 40, QColor::fromRgba(Theme::kBrand));
    d.title = l10n.translate(QStringLiteral("update_title"));
    d.message = l10n.translate(QStringLiteral("has_update"),
                               {{QStringLiteral("new_version"), offer.version}, {QStringLiteral("message"), offer.message}});
    d.messageAlign = AppDialog::Align::Start;
    d.dismissText = l10n.translate(QStringLiteral("update_button"));
    d.barrierDismissible = !forced;
    d.escapeCloses = !forced;
    return d;
}

AppDialog buildNoUpdateDialog(const LocalisationController &l10n) {
    AppDialog d;
    d.icon = DialogIcon::glyph(MaterialIcon::Info, 60, QColor::fromRgba(kDarkYellow));
    d.title = l10n.translate(QStringLiteral("no_update_title"));
    d.titleColor = QColor::fromRgba(kDarkYellow);
    return d;
}

AppDialog buildUpdateAddressErrorDialog(const LocalisationController &l10n) {
    return buildErrorDialog(l10n, QStringLiteral("update_url_invalid_title"), QStringLiteral("update_url_invalid_msg"));
}

UpdateCheck::UpdateCheck(UpdateCheckDeps deps, QObject *parent) : QObject(parent), m_deps(deps), m_tasks(deps.errors) {}

bool UpdateCheck::isUpdating() const { return m_deps.config.updateInfo().value(kUpdating).toBool(); }

void UpdateCheck::setUpdating(bool updating) { m_deps.config.setUpdating(updating); }

void UpdateCheck::startCheckForUpdate(UpdateCheckOptions options) { m_tasks.start(checkForUpdate(options)); }

void UpdateCheck::resumeInterruptedCheck() {
    if (!isUpdating()) return;
    setUpdating(false);
    UpdateCheckOptions options;
    options.refreshConfig = false;
    options.interactive = false;
    startCheckForUpdate(options);
}

QCoro::Task<> UpdateCheck::checkForUpdate(UpdateCheckOptions options) {
    if (isUpdating()) co_return;
    setUpdating(true);
    // Every way out clears the flag, except the one that has cleared it
    // already and may have started the next check.
    // (Over the configuration, not this object: a pause that ends as this
    // object goes runs it when this object is half destroyed.)
    auto clearFlag = qScopeGuard([config = &m_deps.config] { config->setUpdating(false); });
    const UpdateCheckDeps deps = m_deps;

    VESK_AWAIT_AS(const bool mounted, deps.navigator.whenMounted(kNavigatorWait));
    if (!mounted) co_return;
    DialogHandle loading;
    if (options.interactive && deps.navigator.mounted()) loading = showLoadingDialog(deps.dialogs);
    // Closing a closed dialog does nothing: this releases it on every path.
    auto closeLoading = qScopeGuard([loading] { loading.close(); });

    if (options.refreshConfig) {
        RefreshConfigOptions refresh;
        refresh.maxAge = std::chrono::seconds(60);
        // A failed refresh is its own business; the stored values serve.
        VESK_AWAIT(deps.config.refresh(refresh));
    }
    const QString mode = options.useChannelMode ? deps.config.value(QStringLiteral("update_all_channel")).value_or(QString())
                                                : QStringLiteral("force");
    const UpdateOffer offer = evaluateUpdateOffer(deps.config.updateInfo(), mode, deps.context.version().value_or(QString()),
                                                  deps.l10n.language());
    if (!deps.navigator.mounted()) co_return;

    if (!offer.offered) {
        if (!options.interactive) co_return;
        loading.close();
        VESK_AWAIT(deps.dialogs.show(buildNoUpdateDialog(deps.l10n)));
        co_return;
    }

    if (options.interactive) loading.close();
    else {
        VESK_AWAIT(pauseFor(*this, kSilentPause));
    }
    if (!deps.navigator.mounted()) co_return;

    // A forced prompt whose address cannot be opened would come back after
    // every press and never let the user on: it is shown dismissible instead.
    VESK_AWAIT_AS(const bool opens, deps.urls.canOpenUrl(offer.address, false, UrlOrigin::Config));
    const bool forced = offer.forced && opens;
    VESK_AWAIT_AS(const QVariant result, deps.dialogs.show(buildUpdatePromptDialog(deps.l10n, offer, forced)));
    clearFlag.dismiss();
    setUpdating(false);

    UpdateCheckOptions again;
    again.useChannelMode = options.useChannelMode;
    if (!isTrueResult(result)) {
        if (forced) startCheckForUpdate(again);
        co_return;
    }
    if (opens) {
        OpenUrlOptions open;
        open.type = QStringLiteral("launch_url_update");
        open.origin = UrlOrigin::Config;
        VESK_AWAIT(deps.urls.openUrl(offer.address, open));
        if (forced) startCheckForUpdate(again);
    } else {
        // Nothing would happen on the press: the user is told instead.
        deps.dialogs.open(buildUpdateAddressErrorDialog(deps.l10n));
    }
    deps.analytics.logEvent(QStringLiteral("in_app_update"), {});
}

} // namespace vesk
