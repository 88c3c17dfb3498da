// The backend's translations over the local tables, and the shared reaction to
// an ended session.
#include "app/backend/translationsfetch.h"

#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/backend/hostrecheck.h"
#include "app/ui/dialogbuilders.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/serviceregistry.h"

namespace vesk {

namespace {

const QString kTranslation = QStringLiteral("translation");

QCoro::Task<> signOutAfterDialog() {
    co_await DialogService::instance().show(DeviceLoggedOutDialog());
    hostRecheckHooks().signOutKeepingDevice();
}

} // namespace

QCoro::Task<QVariantMap> fetchTranslations(ApiClient &api, QString lang) {
    GetOptions options;
    options.lang = lang;
    const QVariantMap result = co_await api.sendGetRequest(QStringLiteral("/api/all/translation?source=app"), options);
    if (result.contains(QStringLiteral("error"))) throw ApiError(result.value(QStringLiteral("error")));
    const QVariant data = result.value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantMap) throw std::runtime_error("translation data is not a map");
    co_return data.toMap();
}

QCoro::Task<> refreshTranslations(LocalisationController &l10n, std::optional<QString> lang) {
    const QString language = lang.value_or(l10n.language());
    auto api = ServiceRegistry::instance().get<ApiClient>();
    FetchRefreshOptions stale;
    stale.lang = language;
    if (api && api->needsRefresh(kTranslation, stale)) {
        try {
            api->freshness().setInFlight(kTranslation, true);
            const QVariantMap fetched = co_await fetchTranslations(*api, language);
            FetchMarkOptions mark;
            mark.lang = language;
            api->markFetched(kTranslation, mark);
            QHash<QString, QString> entries;
            for (auto it = fetched.cbegin(); it != fetched.cend(); ++it) {
                if (it.value().typeId() != QMetaType::QString) throw std::runtime_error("translation text is not a text");
                entries.insert(it.key(), it.value().toString());
            }
            api->freshness().setInFlight(kTranslation, false);
            // Lays the texts over the table; for the current language it also
            // refreshes the window title, the tray menu and the listeners.
            l10n.mergeTranslations(language, entries);
            if (language != l10n.language()) l10n.notifyListeners();
        } catch (...) {
            api->freshness().setInFlight(kTranslation, false);
            handleInvalidSession(l10n, std::current_exception());
        }
    }
    l10n.completeReady();
}

void handleInvalidSession(LocalisationController &l10n, std::exception_ptr error) {
    QString message;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiError &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (message.isEmpty()) message = l10n.translate(QStringLiteral("unexpected_error"));
    if (message != QLatin1String("invalid token") && message != QLatin1String("invalid user")) return;
    auto &hooks = hostRecheckHooks();
    AppRouter *context = hooks.navigator();
    if (!context || !context->isMounted() || !hooks.isSignedIn()) return;
    detach(signOutAfterDialog());
}

} // namespace vesk
