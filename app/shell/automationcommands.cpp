#include "app/shell/automationcommands.h"

#ifdef VESK_AUTOMATION
#include "app/connection/homestate.h"
#include "app/content/mainmenustate.h"
#include "app/store/storestate.h"
#include "app/shell/automation.h"
#include "app/shell/compositionroot.h"
#include "app/foundation/awaitnamed.h"

#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QQmlEngine>

#include <stdexcept>
#endif

namespace vesk {

#ifdef VESK_AUTOMATION
namespace {

// The state of the topmost page of a route, if that page is on the stack.
template <class State> State *pageState(const AppRouter &router, const QString &route) {
    const QList<RoutePage *> pages = router.pages();
    for (auto it = pages.crbegin(); it != pages.crend(); ++it) {
        const QString name = (*it)->name().isEmpty() ? QStringLiteral("home") : (*it)->name();
        if (name == route) return qobject_cast<State *>((*it)->state());
    }
    return nullptr;
}

void registerNavigation(Automation &a, CompositionRoot &root) {
    a.registerCommand("route", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        AppRouter &router = root.router;
        QJsonArray stack;
        for (RoutePage *p : router.pages()) stack.append(p->notFound() ? QStringLiteral("notFound") : p->name());
        const RoutePage *top = router.pages().isEmpty() ? nullptr : router.pages().last();
        co_return QJsonObject{{"name", router.currentName()},
                              {"location", router.currentLocation()},
                              {"path", router.currentPath()},
                              {"notFound", top && top->notFound()},
                              {"args", top ? QJsonObject::fromVariantMap(top->args()) : QJsonObject()},
                              {"stack", stack},
                              {"initialised", root.initialised.isCompleted()}};
    });
    a.registerCommand("go", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        root.router.go(req.value("location").toString());
        co_return QJsonObject{{"name", root.router.currentName()}, {"location", root.router.currentLocation()}};
    });
    a.registerCommand("finishStart", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        root.start.release();
        co_return true;
    });
}

void registerDialogs(Automation &a, CompositionRoot &root) {
    a.registerCommand("dialogs", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        QJsonArray out;
        for (const QVariant &v : root.dialogs.dialogs()) {
            const QVariantMap d = v.toMap();
            QJsonArray messages, buttons;
            for (const QVariant &m : d.value("messages").toList()) messages.append(m.toMap().value("text").toString());
            for (const QVariant &b : d.value("buttons").toList()) buttons.append(b.toMap().value("text").toString());
            if (d.value("closeIcon").toBool()) buttons.append(QStringLiteral("close"));
            out.append(QJsonObject{{"id", d.value("id").toInt()},
                                   {"kind", d.value("kind").toString()},
                                   {"title", d.value("title").toString()},
                                   {"icon", d.value("icon").toMap().value("kind").toString()},
                                   {"iconSource", d.value("icon").toMap().value("source").toString()},
                                   {"messages", messages},
                                   {"buttons", buttons},
                                   {"content", d.value("contentSource").toString()},
                                   {"barrierAlpha", d.contains("barrierColor") ? d.value("barrierColor").value<QColor>().alpha() : -1}});
        }
        co_return out;
    });
    a.registerCommand("answer", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        if (root.dialogs.openIds().isEmpty()) throw std::runtime_error("no dialog is open");
        if (!root.dialogs.answer(req.value("button").toString())) throw std::runtime_error("the topmost dialog has no such button");
        co_return true;
    });
    // A tap outside (or escape) on the topmost dialog, as the user would try it.
    a.registerCommand("dismissDialog", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        const QList<int> ids = root.dialogs.openIds();
        if (ids.isEmpty()) throw std::runtime_error("no dialog is open");
        root.dialogs.dismissRequested(ids.last(), req.value("escape").toBool());
        co_return root.dialogs.isOpen(ids.last());
    });
}

void registerScreens(Automation &a, CompositionRoot &root) {
    a.registerCommand("startup", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        StartupPageState *s = pageState<StartupPageState>(root.router, QStringLiteral("init"));
        if (!s) co_return QJsonObject{{"present", false}};
        co_return QJsonObject{{"present", true},
                              {"progressStep", s->progressStep()},
                              {"percent", s->percent()},
                              {"errorText", s->errorText()},
                              {"failed", s->failed()}};
    });
    a.registerCommand("account", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        AccountController &acc = root.account;
        co_return QJsonObject{{"present", true}, {"signedIn", acc.isSignedIn()}, {"userType", acc.userType()},
                              {"hasUser", acc.current().has_value()}, {"dataLeft", acc.formatDataLeft()}};
    });
    a.registerCommand("home", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        HomeState *h = pageState<HomeState>(root.router, QStringLiteral("home"));
        if (!h) co_return QJsonObject{{"present", false}};
        co_return QJsonObject{{"present", true},
                              {"statusKey", h->statusKey()},
                              {"requestBusy", h->requestBusy()},
                              {"cancelRequested", h->cancelRequested()},
                              {"guestBusy", h->guestBusy()},
                              {"dashCount", h->dashCount()},
                              {"spinning", h->spinning()},
                              {"ringOpacity", h->ringOpacity()},
                              {"connectionImage", h->connectionImage()},
                              {"appBarButtons", QJsonValue::fromVariant(h->appBarButtons())}};
    });
    a.registerCommand("tunnel", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        co_return QJsonObject{{"present", true},
                              {"tunneled", root.tunnel.tunneled()},
                              {"connectionState", double(root.tunnel.connectionState())}};
    });
    a.registerCommand("nodeSelection", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        NodeController &nodes = root.nodes;
        if (!nodes.selection()) co_return QJsonObject{{"present", false}, {"regions", QJsonValue::fromVariant(nodes.regions())}};
        const NodeChoice &c = *nodes.selection();
        co_return QJsonObject{{"present", true},
                              {"type", c.type},
                              {"region", c.region},
                              {"node", c.selected ? c.selected->id.value_or(QString()) : QString()},
                              {"regions", QJsonValue::fromVariant(nodes.regions())}};
    });
    // One preference as the client holds it; null when unset.
    a.registerCommand("preference", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        co_return QJsonValue::fromVariant(root.prefs.value(req.value("key").toString()));
    });
    // The configuration fetched and applied now, as its own timer would.
    a.registerCommand("refreshConfig", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        VESK_AWAIT_AS(const std::optional<QString> error, root.config.refresh());
        co_return error ? QJsonValue(*error) : QJsonValue(true);
    });
    a.registerCommand("trayIcon", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> { co_return root.tray.iconPath(); });
    a.registerCommand("mainMenu", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        MainMenuState *m = pageState<MainMenuState>(root.router, QStringLiteral("menu"));
        if (!m) co_return QJsonObject{{"present", false}};
        QJsonArray entries;
        for (const MenuEntry &e : m->entries()->entries()) {
            if (e.kind == MenuEntry::Kind::Divider) {
                entries.append(QJsonObject{{"kind", "divider"}, {"height", e.dividerHeight}});
                continue;
            }
            entries.append(QJsonObject{{"kind", "entry"},          {"route", e.route},         {"title", e.title},
                                       {"iconSize", e.iconSize},   {"titleSize", e.titleSize}, {"tappable", e.tappable}});
        }
        co_return QJsonObject{{"present", true},
                              {"entries", entries},
                              {"signInRoute", m->signInRoute()},
                              {"signInTitle", m->signInTitle()},
                              {"brandSource", m->brandSource()}};
    });
    // Sign-out from elsewhere in the application while a page stays open.
    a.registerCommand("signOut", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        VESK_AWAIT(root.account.signOut(true));
        co_return true;
    });
    // A press on one of the page frame's host buttons ("recheck", "serviceReset").
    a.registerCommand("frameAction", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        root.recheck.runFrameAction(req.value("kind").toString());
        co_return true;
    });
    // The headless background fetch, which no desktop service starts.
    a.registerCommand("backgroundFetch", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        VESK_AWAIT(root.background.backgroundFetchHeadlessTask(BackgroundTask{req.value("taskId").toString(), false}));
        co_return true;
    });
}

// Whole-process tests run the notification timeline faster than real time
// (VESK_TEST_NOTIFICATION_TIME_SCALE real seconds per second) and read what
// is still to come.
void registerNotifications(Automation &a, CompositionRoot &root) {
    bool scaled = false;
    const double scale = qEnvironmentVariable("VESK_TEST_NOTIFICATION_TIME_SCALE").toDouble(&scaled);
    if (scaled) root.notifications.setTimeScale(scale);
    a.registerCommand("notifications", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        QJsonArray pending;
        for (const PendingNotification &n : root.notifications.pending())
            pending.append(QJsonObject{{"id", n.id},
                                       {"title", n.title},
                                       {"payload", n.payload},
                                       {"fireAt", double(n.fireAt.toMSecsSinceEpoch())}});
        co_return QJsonObject{{"initialised", root.notifications.initialised()},
                              {"launchTime", root.prefs.stringValue(QStringLiteral("appLaunchTime")).value_or(QString())},
                              {"pending", pending}};
    });
}

// The store page's selection and checkout state.
void registerStore(Automation &a, CompositionRoot &root) {
    a.registerCommand("store", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        StoreState *s = pageState<StoreState>(root.router, QStringLiteral("store"));
        if (!s) co_return QJsonObject{{"present", false}, {"checkoutBusy", root.plans.checkoutBusy()}};
        co_return QJsonObject{{"present", true},
                              {"tab", s->currentTab()},
                              {"selectedPid", s->selectedPid()},
                              {"deviceCount", s->deviceCount()},
                              {"total", s->totalText()},
                              {"busy", s->busy()},
                              {"checkoutBusy", root.plans.checkoutBusy()},
                              {"plans", s->regularCards().size() + s->vipCards().size()}};
    });
}

void registerTheme(Automation &a, CompositionRoot &root) {
    // The font the application sets for its texts and the locale its views follow.
    a.registerCommand("theme", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        const QQmlEngine *engine = root.window.engine();
        co_return QJsonObject{{"applicationFont", QGuiApplication::font().family()},
                              {"fontFamily", root.theme.fontFamily()},
                              {"locale", QLocale().name()},
                              {"uiLanguage", engine ? engine->uiLanguage() : QString()}};
    });
}

QJsonObject adSlotJson(const AdSlotState &slot) {
    return QJsonObject{{"region", slot.region()},
                       {"title", slot.title()},
                       {"dialogMode", int(slot.dialogMode())},
                       {"anchored", slot.anchored()},
                       {"content", int(slot.content())},
                       {"imageSource", slot.imageSource()},
                       {"displayRemaining", slot.displayRemaining()},
                       {"autoDismissRemaining", slot.autoDismissRemaining()},
                       {"dismissText", slot.dismissText()},
                       {"closeGlyph", slot.closeGlyph()},
                       {"finished", slot.finished()}};
}

// The advertisements: the fetch flag, the regions' counters, the overlays,
// the image ads waiting for their pictures and the home screen's banner.
void registerAds(Automation &a, CompositionRoot &root) {
    a.registerCommand("ads", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        const Advertisements &ads = root.adverts;
        const std::optional<bool> flag = root.api.freshness().inFlightFlag(QStringLiteral("ads"));
        QJsonObject rotation, visible, filed;
        for (const char *region : {"launch", "connect", "guest", "login", "signup", "checkin", "redeem_point", "home_footer",
                                   "top_sites_header"}) {
            rotation.insert(region, double(ads.registry().rotation(QString::fromLatin1(region))));
            visible.insert(region, ads.registry().visibleCount(QString::fromLatin1(region)));
        }
        for (const QString &lang : LocalisationController::supportedLanguages()) {
            if (!ads.registry().hasLanguage(lang)) continue;
            QJsonObject regions;
            for (const QString &region : ads.registry().regions(lang)) {
                QJsonArray titles;
                for (const AdItemPtr &item : ads.registry().ads(lang, region)) titles.append(item->title());
                regions.insert(region, titles);
            }
            filed.insert(lang, regions);
        }
        QJsonArray overlays, waits;
        for (const AdSlotState *slot : root.ads.open()->all()) overlays.append(adSlotJson(*slot));
        for (const AdOverlay::ImageWait &wait : root.ads.imageWaits())
            waits.append(QJsonObject{{"region", wait.region}, {"looks", wait.looks}});
        QJsonObject lastWait;
        if (const auto wait = root.ads.lastImageWait()) lastWait = QJsonObject{{"region", wait->region}, {"looks", wait->looks}};
        QJsonObject footer{{"present", false}};
        if (HomeState *h = pageState<HomeState>(root.router, QStringLiteral("home")); h && h->footerBanner()->slotState())
            footer = adSlotJson(*h->footerBanner()->slotState());
        footer.insert("present", footer.contains("region"));
        co_return QJsonObject{{"inFlight", flag ? QJsonValue(*flag) : QJsonValue()},
                              {"rotation", rotation},
                              {"visible", visible},
                              {"filed", filed},
                              {"overlays", overlays},
                              {"imageWaits", waits},
                              {"lastImageWait", lastWait},
                              {"footer", footer}};
    });
    // The language change of the languages screen as far as the screens
    // see it: the language, its preference, and the listeners told.
    a.registerCommand("language", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        const QString code = req.value("code").toString();
        if (!LocalisationController::supportedLanguages().contains(code)) throw std::runtime_error("no such language");
        root.l10n.setLanguage(code);
        root.context.setLang(code);
        root.prefs.setValue(QStringLiteral("langCode"), code);
        root.l10n.refreshViews();
        co_return true;
    });
}

// What the client knows of the platform store: whether it was asked if it
// can sell (and its answer), the products it was asked for, and whether the
// store page shows the store's products in place of its plan lists.
void registerInAppStore(Automation &a, CompositionRoot &root) {
    a.registerCommand("inAppStore", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        const std::optional<bool> available = root.plans.storeAvailable();
        const StoreState *s = pageState<StoreState>(root.router, QStringLiteral("store"));
        co_return QJsonObject{{"appStoreMode", root.context.appStoreMode()},
                              {"storeAvailable", available ? QJsonValue(*available) : QJsonValue()},
                              {"products", int(root.plans.productMap().size())},
                              {"storeProductsPage", s && s->storeProducts()}};
    });
}

} // namespace

void registerAutomationCommands(CompositionRoot &root) {
    registerNavigation(root.automation, root);
    registerDialogs(root.automation, root);
    registerScreens(root.automation, root);
    registerNotifications(root.automation, root);
    registerStore(root.automation, root);
    registerTheme(root.automation, root);
    registerAds(root.automation, root);
    registerInAppStore(root.automation, root);
}
#else
void registerAutomationCommands(CompositionRoot &) {}
#endif

} // namespace vesk
