/*
 * Registers the named commands through which a test process reads the running application as JSON
 * and drives it. Each helper below hands lambdas to Automation, and those lambdas work on the
 * CompositionRoot they capture by reference, so the root has to outlive the registrations.
 * Commands that report on one page find its state object through pageState and answer {"present":
 * false} when that page is not on the stack. Commands that act throw std::runtime_error for a few
 * refused requests and otherwise answer true or a freshly read value. Some helpers also read time
 * scales from the environment while they register. Without VESK_AUTOMATION all of this shrinks to
 * one empty function.
 */
#include "app/shell/automationcommands.h"

#ifdef VESK_AUTOMATION
#include "app/connection/homestate.h"
#include "app/content/mainmenustate.h"
#include "app/store/storestate.h"
#include "app/store/redeemstate.h"
#include "app/store/pointshistorystate.h"
#include "app/store/referralstate.h"
#include "app/content/faqstate.h"
#include "app/content/topsitesstate.h"
#include "app/account/accountpage.h"
#include "app/store/myplansection.h"
#include "app/store/planstatuscard.h"
#include "app/shell/automation.h"
#include "app/shell/compositionroot.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/ownedpause.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include <stdexcept>
#endif

namespace vesk {

#ifdef VESK_AUTOMATION
namespace {

// The state of the topmost page of a route, if that page is on the stack.
template <class State> State *pageState(const AppRouter &router, const QString &route) {
    // The reverse iterators must come from one and the same list, so the pages are held in a local
    // before the walk from the top of the stack down.
    const QList<RoutePage *> pages = router.pages();
    for (auto it = pages.crbegin(); it != pages.crend(); ++it) {
        // The home page may carry an empty name; it is looked up as "home" here, so callers never
        // pass an empty route.
        const QString name = (*it)->name().isEmpty() ? QStringLiteral("home") : (*it)->name();
        // The first page with the name ends the search. If its state is of another type the cast
        // gives null, and a lower page of the same route is not tried. With the stack home, store,
        // store, a lookup of "store" gives the state of the third page.
        if (name == route) return qobject_cast<State *>((*it)->state());
    }
    // A null result is ordinary: it means the page is not open, and callers must test for it
    // before reading the state.
    return nullptr;
}

// The router's position and the ways to change it at the lowest level. For opening a page over the
// current one there is "openRoute", which goes through the navigator instead.
void registerNavigation(Automation &a, CompositionRoot &root) {
    a.registerCommand("route", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        AppRouter &router = root.router;
        QJsonArray stack;
        // The stack is listed bottom first. Names are reported raw, so a page with an empty name
        // shows as an empty string here, although pageState would call it "home".
        for (RoutePage *p : router.pages()) stack.append(p->notFound() ? QStringLiteral("notFound") : p->name());
        // QList::last must not be called on an empty list, so an empty stack gives a null top. The
        // reply then has "notFound" false and "args" an empty object.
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
        // The reply is read back from the router, not echoed from the request, so it tells where
        // the router stands once go has returned.
        co_return QJsonObject{{"name", root.router.currentName()}, {"location", root.router.currentLocation()}};
    });
    a.registerCommand("finishStart", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        // The answer does not wait for anything the release sets off. A test that needs the
        // application initialised asks "route" and looks at its "initialised" value.
        root.start.release();
        co_return true;
    });
}

// Reading, answering and dismissing dialogs. "answer" goes straight to the dialog controller by
// button text, while "dismissDialog" sends real input through the window, so only the latter
// exercises the dialog's own handling of Escape and outside clicks.
void registerDialogs(Automation &a, CompositionRoot &root) {
    a.registerCommand("dialogs", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        QJsonArray out;
        // The dialogs arrive as variant maps, and a missing key reads as an empty string, zero or
        // false. A dialog that lacks a field therefore still gives an entry with every JSON key in
        // place.
        for (const QVariant &v : root.dialogs.dialogs()) {
            const QVariantMap d = v.toMap();
            QJsonArray messages, buttons;
            for (const QVariant &m : d.value("messages").toList()) messages.append(m.toMap().value("text").toString());
            for (const QVariant &b : d.value("buttons").toList()) buttons.append(b.toMap().value("text").toString());
            // The close icon is not among the dialog's text buttons, so it is added last under the
            // name "close". A dialog with one button "OK" and the icon lists ["OK", "close"].
            if (d.value("closeIcon").toBool()) buttons.append(QStringLiteral("close"));
            // For "barrierAlpha", -1 means that the dialog sets no barrier colour of its own. A
            // real alpha lies between 0 and 255, so a fully transparent barrier (0) stays distinct
            // from an unset one.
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
        // Checked apart from the button, so that a test can tell a dialog that never opened from a
        // wrong button text.
        if (root.dialogs.openIds().isEmpty()) throw std::runtime_error("no dialog is open");
        if (!root.dialogs.answer(req.value("button").toString())) throw std::runtime_error("the topmost dialog has no such button");
        co_return true;
    });
    // A tap outside (or escape) on the topmost dialog, as the user tries it:
    // once the dialog shows, a real Escape key, or a real click on the
    // window beside the dialog. Answers whether the dialog is still open.
    a.registerCommand("dismissDialog", [&a, &root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        const QList<int> ids = root.dialogs.openIds();
        if (ids.isEmpty()) throw std::runtime_error("no dialog is open");
        // The id is fixed before the wait. Should another dialog open meanwhile, the panel looked
        // for and the final answer still concern the one that was on top when the command came in.
        const int id = ids.last();
        const QString panelName = QStringLiteral("dialogPanel_%1").arg(id);
        QPointer<QQuickItem> panel = a.findItem(panelName);
        // Polls up to 100 times with 50 ms pauses, so about five seconds at most. Input sent
        // before the panel takes it would be lost and the dialog would wrongly seem to refuse
        // dismissal.
        for (int waited = 0; !Automation::takesInput(panel) && waited < 100; ++waited) {
            co_await pauseFor(a, std::chrono::milliseconds(50));
            // Looked up afresh after each pause, because the panel may not have existed at the
            // first look or may have been replaced since. The QPointer turns null by itself if the
            // item is destroyed during the pause.
            panel = a.findItem(panelName);
        }
        // The loop also ends when its tries run out, so the condition is tested again. Past this
        // line the panel is relied on to exist, since its geometry is read below.
        if (!Automation::takesInput(panel)) throw std::runtime_error("the dialog does not show");
        if (req.value("escape").toBool()) {
            a.pressKey(QKeyCombination(Qt::Key_Escape));
        } else {
            // The middle of the left inset, beside the dialog.
            const QRectF shown = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
            // Scene coordinates are used because clickAt expects a point of the window. A panel at
            // x 200, y 100, 400 wide and 300 high is clicked at (100, 250): half of its left edge,
            // and its vertical middle.
            a.clickAt(QPointF(shown.left() / 2, shown.center().y()));
        }
        // Asked by id and not by the panel item, which could still be on screen while it fades
        // out. True means the dialog withstood the attempt.
        co_return root.dialogs.isOpen(id);
    });
}

// Snapshots of the screens and of the controllers behind them, and a few actions no screen input
// could trigger. The replies built from controllers, such as "account" and "tunnel", need no open
// page, which is why their "present" is a constant true.
void registerScreens(Automation &a, CompositionRoot &root) {
    a.registerCommand("startup", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        // The startup page is registered under the route "init". Once it has left the stack the
        // command answers {"present": false}, which is also how a test sees that startup has moved
        // on.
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
        // "signedIn" and "hasUser" are separate questions put to the controller: the first is its
        // sign-in state, the second whether it holds a current user record.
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
        // The connection state goes out as a plain number; a test has to compare it with the
        // numeric values of the tunnel's own states.
        co_return QJsonObject{{"present", true},
                              {"tunneled", root.tunnel.tunneled()},
                              {"connectionState", double(root.tunnel.connectionState())}};
    });
    a.registerCommand("nodeSelection", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        NodeController &nodes = root.nodes;
        // The regions are reported even without a selection, so a test can see that the list has
        // loaded before anything is chosen. The selection is an optional and must not be
        // dereferenced before this check.
        if (!nodes.selection()) co_return QJsonObject{{"present", false}, {"regions", QJsonValue::fromVariant(nodes.regions())}};
        const NodeChoice &c = *nodes.selection();
        // "node" is an empty string in two cases: no particular node is selected, or the selected
        // one has no id. "type" and "region" tell what the choice is then.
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
        // refresh gives an error text on failure and nothing on success. The failure is handed
        // back as an ordinary string, not thrown, so a test tells the outcomes apart by type: true
        // or a string.
        co_return error ? QJsonValue(*error) : QJsonValue(true);
    });
    a.registerCommand("trayIcon", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> { co_return root.tray.iconPath(); });
    a.registerCommand("mainMenu", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        MainMenuState *m = pageState<MainMenuState>(root.router, QStringLiteral("menu"));
        if (!m) co_return QJsonObject{{"present", false}};
        QJsonArray entries;
        // Dividers and entries go into one array in menu order, so a test can check where a
        // divider lies between two entries. "kind" tells which other keys an element has: a
        // divider carries a height and no route.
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
        // Awaited, so the reply comes after the sign-out has finished and a test may read the
        // signed-out state straight away.
        VESK_AWAIT(root.account.signOut(true));
        co_return true;
    });
    // A press on one of the page frame's host buttons ("recheck", "serviceReset").
    a.registerCommand("frameAction", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        // The action reports no result here, so true means only that the request was passed on.
        // Its effect has to be read through other commands.
        root.recheck.runFrameAction(req.value("kind").toString());
        co_return true;
    });
    // The headless background fetch, which no desktop service starts.
    a.registerCommand("backgroundFetch", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        // The task is awaited to its end, so whatever the fetch changed can be read as soon as the
        // reply is there.
        VESK_AWAIT(root.background.backgroundFetchHeadlessTask(BackgroundTask{req.value("taskId").toString(), false}));
        co_return true;
    });
}

// Whole-process tests run the notification timeline faster than real time
// (VESK_TEST_NOTIFICATION_TIME_SCALE real seconds per second) and read what
// is still to come.
void registerNotifications(Automation &a, CompositionRoot &root) {
    bool scaled = false;
    // scaled stays false when the variable is unset or is not a number, and the timeline then
    // keeps its normal speed. With 0.01 a notification due in 60 seconds comes after 0.6. The
    // variable is read once, at registration, so it must be set before the process starts.
    const double scale = qEnvironmentVariable("VESK_TEST_NOTIFICATION_TIME_SCALE").toDouble(&scaled);
    if (scaled) root.notifications.setTimeScale(scale);
    a.registerCommand("notifications", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        // Pending means still to come, so a notification that has fired is expected to be gone
        // from this list. "fireAt" is in milliseconds since the epoch, which a JSON number holds
        // exactly.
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
        // The checkout belongs to the plans controller and not to the page, so its busy flag is
        // reported even when the store page is closed.
        if (!s) co_return QJsonObject{{"present", false}, {"checkoutBusy", root.plans.checkoutBusy()}};
        // "plans" is the sum of both card lists: three regular and two VIP cards give 5. It does
        // not show which list a card is in.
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

// The redeem page's field and busy flag; the check-in button's look, and
// the clock it measures its day on, moved forward by a test.
void registerRewards(Automation &a, CompositionRoot &root) {
    a.registerCommand("redeem", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        RedeemState *s = pageState<RedeemState>(root.router, QStringLiteral("redeem"));
        if (!s) co_return QJsonObject{{"present", false}};
        co_return QJsonObject{{"present", true}, {"busy", s->busy()}, {"showDescription", s->showDescription()}};
    });
    // The check-in state hangs on the home screen's state, so this needs the home page on the
    // stack. "known" is false as long as no last check-in time is held, which differs from a known
    // time with "checkedIn" false.
    a.registerCommand("checkIn", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        HomeState *h = pageState<HomeState>(root.router, QStringLiteral("home"));
        if (!h) co_return QJsonObject{{"present", false}};
        const CheckInState *c = h->checkIn();
        co_return QJsonObject{{"present", true}, {"checkedIn", c->checkedIn()}, {"busy", c->busy()},
                              {"known", c->lastCheckIn().has_value()}, {"reenablePending", c->reenablePending()}};
    });
    a.registerCommand("advanceCheckInClock", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        // Moves the check-in clock by a relative amount, so calls add up: two requests of 43200
        // seconds make a day. A missing or fractional number reads as 0 and leaves the clock where
        // it is.
        root.checkInClock.advance(std::chrono::seconds(req.value("seconds").toInteger()));
        co_return true;
    });
}

void registerTheme(Automation &a, CompositionRoot &root) {
    // The font the application sets for its texts and the locale its views follow.
    a.registerCommand("theme", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        // There may be no engine, and the interface language is then an empty string. "locale" is
        // the default QLocale, reported beside it so that a test can notice the two drifting
        // apart.
        const QQmlEngine *engine = root.window.engine();
        co_return QJsonObject{{"applicationFont", QGuiApplication::font().family()},
                              {"fontFamily", root.theme.fontFamily()},
                              {"locale", QLocale().name()},
                              {"uiLanguage", engine ? engine->uiLanguage() : QString()}};
    });
}

void registerAccountPages(Automation &a, CompositionRoot &root) {
    // Opens a page over the current one, as a tap in the application does.
    a.registerCommand("openRoute", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        // A key absent from the request leaves that option at its default, whereas an empty object
        // is assigned as an empty map. The two maps stay separate because the page receives them
        // by different ways.
        OpenRouteOptions options;
        // "extra": the arguments a page hands to the page it opens;
        // "args": arguments as a link would carry them.
        if (req.contains("extra")) options.extra = req.value("extra").toObject().toVariantMap();
        if (req.contains("args")) options.query = req.value("args").toObject().toVariantMap();
        VESK_AWAIT(root.navigator.openRoute(req.value("route").toString(), options));
        // Read after the navigator has finished, so a request that ended on another page shows
        // that page's name and not the one asked for.
        co_return root.router.currentName();
    });
    // The remembered login identifier; the password is never handed out.
    a.registerCommand("rememberedUsername", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        VESK_AWAIT_AS(const std::optional<QString> name, root.secure.read(QStringLiteral("username")));
        // Null means that nothing is stored, so a stored empty string remains distinguishable.
        co_return name ? QJsonValue(*name) : QJsonValue();
    });
    // What the clipboard holds, as a user copying a campaign link leaves it.
    a.registerCommand("setClipboard", [](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        // Qt may have no clipboard object to give, in which case the text is dropped and the
        // command still answers true.
        if (auto *clipboard = QGuiApplication::clipboard()) clipboard->setText(req.value("text").toString());
        co_return true;
    });
}

QJsonObject adSlotJson(const AdSlotState &slot) {
    // Shared by the overlays and the home footer, so both have the same keys. It sets no "present"
    // key; the "ads" command relies on "region" being there to recognise a filled slot.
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
        // The flag has three states: true, false, and no flag at all. The last goes out as null,
        // so it is not mistaken for a finished fetch.
        const std::optional<bool> flag = root.api.freshness().inFlightFlag(QStringLiteral("ads"));
        QJsonObject rotation, visible, filed;
        // The counters are read for this fixed list of regions, so a new region has to be added
        // here before its rotation and visible count appear. The "filed" part below needs no such
        // care, as it asks the registry which regions it has.
        for (const char *region : {"launch", "connect", "guest", "login", "signup", "checkin", "redeem_point", "home_footer",
                                   "top_sites_header"}) {
            rotation.insert(region, double(ads.registry().rotation(QString::fromLatin1(region))));
            visible.insert(region, ads.registry().visibleCount(QString::fromLatin1(region)));
        }
        for (const QString &lang : LocalisationController::supportedLanguages()) {
            // A language without any filing is left out entirely, so a missing key means the
            // registry has nothing for it, while an empty object means the language is there
            // without regions.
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
        // Stays an empty object when no image wait is recorded. "imageWaits" lists the current
        // waits; this one is kept apart, so a test can still read it after the list has emptied.
        if (const auto wait = root.ads.lastImageWait()) lastWait = QJsonObject{{"region", wait->region}, {"looks", wait->looks}};
        QJsonObject footer{{"present", false}};
        // Both conditions matter: the home page must be on the stack, and its banner must have a
        // slot. If either is missing, the footer keeps its initial form.
        if (HomeState *h = pageState<HomeState>(root.router, QStringLiteral("home")); h && h->footerBanner()->slotState())
            footer = adSlotJson(*h->footerBanner()->slotState());
        // adSlotJson replaces the whole object and drops "present", so the key is set again from
        // whether "region" exists. A filled slot ends as true with all its fields, and an empty
        // one as {"present": false}.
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
        // Refused before anything is changed, so an unknown code leaves the language, the context
        // and the preference as they were.
        if (!LocalisationController::supportedLanguages().contains(code)) throw std::runtime_error("no such language");
        root.l10n.setLanguage(code);
        root.context.setLang(code);
        root.prefs.setValue(QStringLiteral("langCode"), code);
        // Comes last, so that views which read the language again find the new code in all three
        // places set above. Refreshing earlier would let them pick up a mix of old and new.
        root.l10n.refreshViews();
        co_return true;
    });
}

// The referral and points history pages, the clipboard they copy to, and
// switching the signed-in account as a sign-in ends (the status of another
// session's token becomes the user).
void registerReferral(Automation &a, CompositionRoot &root) {
    a.registerCommand("referral", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        ReferralState *s = pageState<ReferralState>(root.router, QStringLiteral("share"));
        if (!s) co_return QJsonObject{{"present", false}};
        // "shareCode" and "selectedPid" are null when there is none, instead of an empty or
        // default value that could pass for a real one.
        co_return QJsonObject{{"present", true},
                              {"signedIn", s->signedIn()},
                              {"shareCode", s->hasShareCode() ? QJsonValue(s->shareCode()) : QJsonValue()},
                              {"referralLink", s->referralLink()},
                              {"points", double(s->points())},
                              {"selectedPid", s->hasSelection() ? QJsonValue(s->selectedPid()) : QJsonValue()},
                              {"busy", s->busy()},
                              {"planRows", QJsonValue::fromVariant(s->planRows())}};
    });
    a.registerCommand("pointsHistory", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        PointsHistoryState *s = pageState<PointsHistoryState>(root.router, QStringLiteral("shareHistory"));
        if (!s) co_return QJsonObject{{"present", false}};
        co_return QJsonObject{{"present", true}, {"loading", s->loading()}, {"cells", QJsonArray::fromStringList(s->cells())}};
    });
    a.registerCommand("clipboard", [](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        co_return QGuiApplication::clipboard()->text();
    });
    // The token is passed for this one status request through its options. The reply tells whether
    // the refresh was carried through; on false a test should not assume that the account has
    // changed.
    a.registerCommand("useAccount", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        StatusPollOptions options;
        options.token = req.value("token").toString();
        VESK_AWAIT_AS(const AccountOutcome outcome, root.account.refreshUserStatus(options));
        co_return outcome.done();
    });
}

QJsonObject topSitesJson(const TopSitesState &s) {
    return QJsonObject{{"present", true},
                       {"popup", s.popup()},
                       {"loading", s.loading()},
                       {"showOnConnect", s.showOnConnect()},
                       {"stayOpen", s.stayOpen()},
                       {"secondsLeft", s.secondsLeft()},
                       {"countdownRunning", s.countdownRunning()},
                       {"moreLinkShown", s.moreLinkShown()},
                       {"sites", QJsonValue::fromVariant(s.sites())}};
}

// The recommended sites (the page, or the dialog after a connect, whose
// countdown whole-process tests run faster: VESK_TEST_SITES_TICK_MS
// milliseconds a second) and the FAQ page.
void registerContent(Automation &a, CompositionRoot &root) {
    bool scaled = false;
    const int tick = qEnvironmentVariable("VESK_TEST_SITES_TICK_MS").toInt(&scaled, 10);
    // A tick of 100 ms runs a ten-second countdown in one second. Zero, negative or unreadable
    // values are ignored, since a countdown needs a positive interval. The value is parsed as a
    // decimal whole number, so "2.5" counts as unreadable.
    if (scaled && tick > 0) root.sitesDialog.setCountdownTick(std::chrono::milliseconds(tick));
    a.registerCommand("topSites", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        // The same state type serves the dialog and the page. A request without "dialog" reads as
        // false and means the page; either source may give null, which ends as {"present": false}.
        const TopSitesState *s = req.value("dialog").toBool() ? root.sitesDialog.current()
                                                             : pageState<TopSitesState>(root.router, QStringLiteral("topSites"));
        co_return s ? topSitesJson(*s) : QJsonObject{{"present", false}};
    });
    a.registerCommand("faq", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        const FaqState *f = pageState<FaqState>(root.router, QStringLiteral("faq"));
        if (!f) co_return QJsonObject{{"present", false}};
        co_return QJsonObject{{"present", true},
                              {"loading", f->loading()},
                              {"empty", f->empty()},
                              {"moreLinkShown", f->moreLinkShown()},
                              {"categories", QJsonValue::fromVariant(f->categories())}};
    });
}

// The account page with its plan card and plan list, the home screen's
// time-left indicator, and which secure values are kept (never what they hold).
void registerPlanPages(Automation &a, CompositionRoot &root) {
    bool scaled = false;
    // Read once at registration, like the other time scales. Unset or not a number leaves the plan
    // timing untouched.
    const double scale = qEnvironmentVariable("VESK_TEST_PLAN_TIME_SCALE").toDouble(&scaled);
    if (scaled) root.setPlanTimeScale(scale);
    a.registerCommand("accountPage", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        AccountPageState *p = pageState<AccountPageState>(root.router, QStringLiteral("account"));
        if (!p) co_return QJsonObject{{"present", false}};
        QJsonObject out{{"present", true},          {"username", p->username()},
                        {"greeting", p->greeting()}, {"type", p->type()},
                        {"signedIn", p->signedIn()}, {"deletionAllowed", p->deletionAllowed()},
                        {"deleting", p->deleting()}};
        // The card and the plan list are reached through general pointers and cast to their real
        // types. When a cast gives null the key is left out, so a test should check for "card" and
        // "myPlan" before it reads inside them.
        if (auto *card = qobject_cast<PlanStatusCardState *>(p->planCard()))
            out.insert("card", QJsonObject{{"showData", card->showData()}, {"expired", card->expired()}, {"points", double(card->points())}});
        if (auto *plans = qobject_cast<MyPlanSectionState *>(p->myPlan()))
            out.insert("myPlan", QJsonObject{{"rows", QJsonValue::fromVariant(plans->rows())},
                                             {"currentOid", plans->currentOid()},
                                             {"busy", plans->busy()},
                                             {"deviceCount", double(plans->deviceCount())}});
        co_return out;
    });
    a.registerCommand("timeLeft", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        HomeState *h = pageState<HomeState>(root.router, QStringLiteral("home"));
        if (!h) co_return QJsonObject{{"present", false}};
        // The indicator belongs to the home state, so it is read through that page. "ticking"
        // tells whether its countdown is running, apart from the texts, which could look the same
        // between two reads.
        const TimeLeftIndicatorState *t = h->timeLeft();
        co_return QJsonObject{{"present", true},          {"timeText", t->timeText()}, {"timeOut", t->timeOut()},
                              {"dataText", t->dataText()}, {"dataOut", t->dataOut()},   {"showData", t->showData()},
                              {"ticking", t->ticking()}};
    });
    a.registerCommand("secureKeys", [&root](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        QJsonObject kept;
        // The keys are read one after another, each awaited before the next. Asking for ["a", "b"]
        // with only the first stored gives {"a": true, "b": false}; a request without "keys" gives
        // an empty object.
        for (const QJsonValue &key : req.value("keys").toArray()) {
            VESK_AWAIT_AS(const std::optional<QString> value, root.secure.read(key.toString()));
            // Only the presence of a value leaves this function. Keep it so when extending the
            // command, as the values read here are secrets.
            kept.insert(key.toString(), value.has_value());
        }
        co_return kept;
    });
}

// What the client knows of the platform store: whether it was asked if it
// can sell (and its answer), the products it was asked for, and whether the
// store page shows the store's products in place of its plan lists.
void registerInAppStore(Automation &a, CompositionRoot &root) {
    a.registerCommand("inAppStore", [&root](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        // Null in the reply means the store has not been asked yet, which is different from the
        // answer false.
        const std::optional<bool> available = root.plans.storeAvailable();
        const StoreState *s = pageState<StoreState>(root.router, QStringLiteral("store"));
        // "storeProductsPage" is also false when the store page is not open; a test that cares
        // about the difference asks "store" for "present" first.
        co_return QJsonObject{{"appStoreMode", root.context.appStoreMode()},
                              {"storeAvailable", available ? QJsonValue(*available) : QJsonValue()},
                              {"products", int(root.plans.productMap().size())},
                              {"storeProductsPage", s && s->storeProducts()}};
    });
}

} // namespace

// Since a later registration replaces an earlier one of the same name, command names must stay
// unique across these helpers. They are at present, so the order of the calls does not matter. A
// new group of commands takes effect only once its helper is called here.
void registerAutomationCommands(CompositionRoot &root) {
    registerNavigation(root.automation, root);
    registerDialogs(root.automation, root);
    registerScreens(root.automation, root);
    registerNotifications(root.automation, root);
    registerStore(root.automation, root);
    registerRewards(root.automation, root);
    registerTheme(root.automation, root);
    registerAccountPages(root.automation, root);
    registerAds(root.automation, root);
    registerReferral(root.automation, root);
    registerContent(root.automation, root);
    registerPlanPages(root.automation, root);
    registerInAppStore(root.automation, root);
}
#else
// Keeps the function defined in ordinary builds, so callers can link against it without a
// condition of their own.
void registerAutomationCommands(CompositionRoot &) {}
#endif

} // namespace vesk
