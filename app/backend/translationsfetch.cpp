// The backend's translations over the local tables, and the shared reaction to
// an ended session.
#include "app/backend/translationsfetch.h"

#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"

namespace vesk {

namespace {

// One key for the staleness check, the in-flight flag and the fetched mark, which must all name
// the same resource.
const QString kTranslation = QStringLiteral("translation");

} // namespace

QCoro::Task<QVariantMap> fetchTranslations(ApiClient &api, QString lang) {
    GetOptions options;
    options.lang = lang;
    VESK_AWAIT_AS(const QVariantMap result, api.sendGetRequest(QStringLiteral("/api/all/translation?source=app"), options));
    // The error value travels inside the ApiError, where isSessionEndError later reads its message
    // to recognise an ended session.
    if (result.contains(QStringLiteral("error"))) throw ApiError(result.value(QStringLiteral("error")));
    const QVariant data = result.value(QStringLiteral("data"));
    // A missing "data" gives an invalid variant, which fails this check too, so callers get either
    // a map or an exception.
    if (data.typeId() != QMetaType::QVariantMap) throw std::runtime_error("translation data is not a map");
    co_return data.toMap();
}

Translations::Translations(ApiClient &api, LocalisationController &l10n, const ErrorReporter &errors, QObject *parent)
    : QObject(parent), m_api(api), m_l10n(l10n), m_tasks(errors) {}

void Translations::startRefresh(std::optional<QString> lang) { m_tasks.start(refresh(lang)); }

QCoro::Task<> Translations::refresh(std::optional<QString> lang) {
    LocalisationController &l10n = m_l10n;
    ApiClient *api = &m_api;
    // The language is fixed before the first wait, so the request, the mark and the merge agree
    // even if the user switches language meanwhile.
    const QString language = lang.value_or(l10n.language());
    FetchRefreshOptions stale;
    stale.lang = language;
    if (api->needsRefresh(kTranslation, stale)) {
        std::exception_ptr failure;
        try {
            // Set before the request can suspend this coroutine; the success path and the failure
            // branch below each clear it.
            api->freshness().setInFlight(kTranslation, true);
            VESK_AWAIT_AS(const QVariantMap fetched, fetchTranslations(*api, language));
            QHash<QString, QString> entries;
            for (auto it = fetched.cbegin(); it != fetched.cend(); ++it) {
                // One value that is not a string rejects the whole answer. Nothing has been merged
                // or marked by then, so the local table is never left half updated.
                if (it.value().typeId() != QMetaType::QString) throw std::runtime_error("translation text is not a text");
                entries.insert(it.key(), it.value().toString());
            }
            // Only a table taken in counts as fetched: a rejected one is asked
            // for again by the next refresh.
            FetchMarkOptions mark;
            mark.lang = language;
            api->markFetched(kTranslation, mark);
            api->freshness().setInFlight(kTranslation, false);
            // Lays the texts over the table; for the current language it also
            // refreshes the window title, the tray menu and the listeners.
            l10n.mergeTranslations(language, entries);
            // The language is compared again after the wait: the merge itself notifies listeners
            // only for the current language, so a table of another one is announced here.
            if (language != l10n.language()) l10n.notifyListeners();
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
        if (failure) {
            api->freshness().setInFlight(kTranslation, false);
            logMessage(QStringLiteral("Translations not refreshed"));
            if (isSessionEndError(failure)) emit sessionEnded();
        }
    }
    // Reached when nothing was stale, after a success and after a caught failure, so readiness
    // does not depend on the backend answering.
    l10n.completeReady();
}

// A null error leaves the message empty and gives false. The texts are compared whole and
// case-sensitively, so a longer message that merely contains "invalid token" does not count.
bool isSessionEndError(std::exception_ptr error) {
    QString message;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiError &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    return message == QLatin1String("invalid token") || message == QLatin1String("invalid user");
}

} // namespace vesk
