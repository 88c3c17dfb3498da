#pragma once
#include "app/backend/webcontentfeeds.h"
#include "app/foundation/faqcategories.h"
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>

#include <functional>

namespace vesk {

class AccountController;
class ApiClient;
class AppContext;
class ConfigValues;
class HostState;
class ImageCache;
class LocalisationController;
struct WebContentBases;

struct ContentListsDeps {
    ApiClient &api;
    AppContext &context;
    const ConfigValues &config;
    const HostState &hosts;
    LocalisationController &l10n;
    AccountController &account;
    ImageCache &images;
    const ErrorReporter &errors;
};

// The recommended sites and the FAQ of each language, kept by the
// localisation holder: each refreshed from its feed when the server says it
// changed (or when forced), built aside and swapped in whole on success, so
// a failed refresh leaves the earlier list. Neither throws.
class ContentLists : public QObject {
    Q_OBJECT
public:
    explicit ContentLists(ContentListsDeps deps, QObject *parent = nullptr);

    QCoro::Task<> refreshTopSites(bool force = false);
    QCoro::Task<> refreshFaq(bool force = false);

    // The current language's lists.
    QVariantList topSites() const;
    FaqCategories faq() const;
    WebContentBases webContentBases() const;

private:
    // One refresh of a language's feed; `file` builds the new list from the
    // items and stores it. True when it was stored.
    QCoro::Task<bool> refreshFeed(WebFeed feed, QString lang, bool force, std::function<void(const QVariantList &)> file);

    ContentListsDeps m_deps;
    TaskScope m_tasks;
};

} // namespace vesk
