/*
 * Turns location texts into the stack of pages the view shows. A navigation resolves its location
 * through the guard and the redirects, builds pages from the outcome, changes the stack and then
 * announces and logs the new top page. What cannot be resolved travels as an error text in the
 * Resolution and ends as a not-found page, so callers get no exception for it. Pages taken off the
 * stack are deleted later, from the event loop, because the view may still be drawing them.
 */
#include "app/shell/approuter.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/logsink.h"
#include "app/shell/initialisedsignal.h"
#include "app/shell/routetable.h"
#include "app/ui/screenroutes.h"

#include <QSet>

#include <exception>

namespace vesk {

namespace {
const QString kPlaceholder = QStringLiteral("qrc:/Vesk/PlaceholderPage.qml");
const QString kNotFound = QStringLiteral("qrc:/Vesk/NotFoundPage.qml");

QString locationText(const QUrl &url) { return url.toString(QUrl::FullyEncoded); }

QUrl parseLocation(const QString &text) {
    // Locations are paths with an optional query and fragment; anything that
    // names a scheme or host is not a location of this application.
    QUrl url(text, QUrl::TolerantMode);
    // An empty QUrl is the refusal. "//host/store" is refused for its host and "store" for the
    // missing leading slash.
    if (!url.isValid() || !url.scheme().isEmpty() || !url.host().isEmpty()) return {};
    if (!url.path().startsWith(QLatin1Char('/'))) return {};
    return url;
}
} // namespace

// The screens, the start-up signal and the analytics are held by reference and must outlive the
// router. The signedIn function is asked again during each resolution that reaches a matched
// route.
AppRouter::AppRouter(const ScreenRoutes &screens, const InitialisedSignal &initialised, std::function<bool()> signedIn,
                     AnalyticsService &analytics, QObject *parent)
    : QObject(parent), m_screens(screens), m_initialised(initialised), m_signedIn(std::move(signedIn)), m_analytics(analytics) {}

AppRouter::~AppRouter() = default;

// A screen registered with an empty source gets the placeholder too.
QString AppRouter::pageSource(const QString &routeName) const {
    const ScreenRoute *route = m_screens.find(routeName);
    return route && !route->source.isEmpty() ? route->source : kPlaceholder;
}

// Follows redirects until a location stays where it is or fails, without touching the stack. The
// start-up state is read once, so all turns of one resolution judge by the same value.
AppRouter::Resolution AppRouter::resolve(const QString &locationIn, const QVariant &extra) const {
    Resolution res;
    res.extra = extra;
    const bool initialised = m_initialised.isCompleted();
    QString location = locationIn;
    QSet<QString> seen;
    int redirects = 0;
    while (true) {
        const QUrl url = parseLocation(location);
        res.location = url.isValid() && !url.isEmpty() ? url : QUrl(QStringLiteral("/"));
        if (url.isEmpty()) {
            // The refused text is kept for the not-found page, cut to 2048 bytes so that an
            // overlong link does not travel on with it.
            res.location = QUrl::fromEncoded(location.toUtf8().left(2048));
            res.error = QStringLiteral("not a location");
            return res;
        }
        seen.insert(locationText(url));
        std::optional<QString> next;
        // The guard comes before the route table, so it can also redirect a location that matches
        // no route. The routes' own redirects are asked only when the guard is silent, outermost
        // first, and the first answer wins.
        next = routeGuard(url, extra, initialised);
        const auto chain = m_table.match(url.path());
        if (!next && !chain.empty()) {
            const bool signedIn = m_signedIn();
            for (const RouteEntry *e : chain) {
                next = routeRedirectFor(e->name, extra, initialised, signedIn);
                if (next) break;
            }
        }
        // A redirect to the location itself means stay. The query counts: from "/store" to
        // "/store?a=1" is still a redirect.
        if (next && parseLocation(*next).path() == url.path() && locationText(parseLocation(*next)) == locationText(url))
            next.reset();
        if (!next) {
            if (chain.empty()) {
                res.error = QStringLiteral("no route for %1").arg(url.path());
                return res;
            }
            for (const RouteEntry *e : chain) res.chain << (e->name.isEmpty() ? QString() : e->name);
            return res;
        }
        // Five redirects are followed; the sixth makes the count 6 > 5 and fails.
        if (++redirects > kRedirectLimit) {
            res.error = QStringLiteral("too many redirects");
            return res;
        }
        // Catches a circle before the limit does: with a to b to a, the second redirect names a,
        // which is already in the set.
        if (seen.contains(locationText(parseLocation(*next)))) {
            res.error = QStringLiteral("redirect loop");
            return res;
        }
        location = *next;
    }
}

// The new page is created with the router as parent, which deletePages relies on to find it. With
// an error set, the route name is ignored.
RoutePage *AppRouter::buildPage(const QString &routeName, const Resolution &res) {
    const QString location = locationText(res.location);
    if (!res.error.isEmpty())
        return new RoutePage({}, location, {}, kNotFound, {}, true, res.error, this);
    // The unnamed route borrows the home screen's source, arguments and path, while the page
    // itself keeps its empty name.
    const bool unnamedHome = routeName.isEmpty();
    const QString pageName = unnamedHome ? QStringLiteral("home") : routeName;
    const RouteEntry *entry = unnamedHome ? nullptr : m_table.byName(routeName);
    const QString path = entry ? entry->path : QStringLiteral("/home");
    const ScreenRoute *screen = m_screens.find(pageName);
    // Argument parsing and the making of the state may throw; the exception's text then appears on
    // a not-found page in place of the screen.
    try {
        // The start-up mark only lets the first navigation leave the start
        // screen; it is no page argument, so the page reads its location's
        // query (a launching link's arguments).
        const QVariant extra = res.extra == QVariant(initialisedMark()) ? QVariant() : res.extra;
        const QVariantMap args = screen && screen->arguments ? screen->arguments(RouteParams::from(res.location, extra)) : QVariantMap();
        auto *page = new RoutePage(routeName, location, path, pageSource(pageName), args, false, {}, this);
        if (screen && screen->makeState) page->setState(screen->makeState(args, page));
        return page;
    } catch (const std::exception &e) {
        return new RoutePage({}, location, {}, kNotFound, {}, true, QString::fromUtf8(e.what()), this);
    }
}

// Gives at least one page in every case, so callers may take back() unchecked. For a chain of two,
// leafOnly starts at index 1 and builds one page; otherwise both are built, outermost first.
std::vector<RoutePage *> AppRouter::buildPages(const Resolution &res, bool leafOnly) {
    std::vector<RoutePage *> out;
    if (!res.error.isEmpty() || res.chain.isEmpty()) {
        out.push_back(buildPage({}, res));
        return out;
    }
    for (int i = leafOnly ? res.chain.size() - 1 : 0; i < res.chain.size(); ++i) {
        if (i < res.chain.size() - 1) {
            // An enclosing route shows its own page at its own location.
            Resolution outer;
            // Neither the query nor the extra value is handed to the enclosing page; they belong
            // to the innermost route.
            const RouteEntry *e = m_table.byName(res.chain.at(i));
            outer.location = QUrl(e ? e->path : QStringLiteral("/"));
            outer.chain = QStringList{res.chain.at(i)};
            out.push_back(buildPage(res.chain.at(i), outer));
        } else {
            out.push_back(buildPage(res.chain.at(i), res));
        }
    }
    return out;
}

void AppRouter::deletePages() {
    // The returned pages need no separate handling, since the search below finds them as children.
    // Deleting an object also drops its pending deleteLater, so no page is deleted twice.
    m_stack.reset({});
    // The pages let go are children still, waiting for an event loop that
    // may not run again.
    qDeleteAll(findChildren<RoutePage *>(Qt::FindDirectChildrenOnly));
}

void AppRouter::release(RoutePage *page) {
    if (page) page->deleteLater(); // the view may still hold it until its transition ends
}

// Must run after the stack has changed, as it logs whatever is on top now. After a pop that is the
// uncovered page, which is logged again.
void AppRouter::finish(const QString &op, const QVariantList &pages) {
    emit stackOperation(op, pages);
    emit changed();
    if (const RoutePage *top = m_stack.top()) m_analytics.logScreenView(top->name().isEmpty() ? top->path() : top->name());
}

void AppRouter::go(const QString &location, const QVariant &extra) {
    const Resolution res = resolve(location, extra);
    // A navigation the guard sends back to the one page already shown (an
    // early one, to the start screen) keeps that page and its state, so the
    // start-up it runs is not begun a second time.
    const RoutePage *top = m_stack.top();
    // The count is tested first because top is null on an empty stack. The last test lets a direct
    // request through: with "/init" shown, a "/store" sent back to "/init" keeps the page, while
    // asking for "/init" itself builds it anew.
    if (m_stack.count() == 1 && res.error.isEmpty() && res.chain.size() == 1 && top->name() == res.chain.last() &&
        top->location() == locationText(res.location) && locationText(parseLocation(location)) != top->location())
        return;
    const auto built = buildPages(res, false);
    const QList<RoutePage *> pages(built.begin(), built.end());
    for (RoutePage *p : m_stack.reset(pages)) release(p);
    finish(QStringLiteral("reset"), pageList());
}

void AppRouter::push(const QString &location, const QVariant &extra) {
    const auto pages = buildPages(resolve(location, extra), true);
    RoutePage *p = pages.back();
    m_stack.push(p);
    finish(QStringLiteral("push"), {QVariant::fromValue<QObject *>(p)});
}

// With nothing to replace this becomes go, so listeners hear "reset" and the enclosing pages are
// built as well.
void AppRouter::replace(const QString &location, const QVariant &extra) {
    if (m_stack.count() == 0) {
        go(location, extra);
        return;
    }
    const auto pages = buildPages(resolve(location, extra), true);
    release(m_stack.replaceTop(pages.back()));
    finish(QStringLiteral("replace"), {QVariant::fromValue<QObject *>(pages.back())});
}

// The last page is never popped, so the view keeps something to show.
bool AppRouter::pop() {
    if (!canPop()) return false;
    release(m_stack.pop());
    finish(QStringLiteral("pop"), {});
    return true;
}

// A value "x&y" under the key "a" gives "?a=x%26y". QVariantMap is sorted, so the parameters come
// in key order.
QString AppRouter::namedLocation(const QString &name, const QVariantMap &query) const {
    const RouteEntry *e = m_table.byName(name);
    if (!e) return {};
    QString text = e->path;
    QStringList items;
    // Values are encoded so that none of them can add or end a parameter.
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        items << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value().toString()));
    if (!items.isEmpty()) text += QLatin1Char('?') + items.join(QLatin1Char('&'));
    return text;
}

// An unknown name is tried as a path, so a mistyped one ends on the not-found page with its text
// instead of being dropped silently.
void AppRouter::goNamed(const QString &name, const QVariantMap &query, const QVariant &extra) {
    const QString loc = namedLocation(name, query);
    go(loc.isEmpty() ? QStringLiteral("/%1").arg(name) : loc, extra);
}

void AppRouter::pushNamed(const QString &name, const QVariantMap &query, const QVariant &extra) {
    const QString loc = namedLocation(name, query);
    push(loc.isEmpty() ? QStringLiteral("/%1").arg(name) : loc, extra);
}

void AppRouter::replaceNamed(const QString &name, const QVariantMap &query, const QVariant &extra) {
    const QString loc = namedLocation(name, query);
    replace(loc.isEmpty() ? QStringLiteral("/%1").arg(name) : loc, extra);
}

QVariantList AppRouter::pageList() const {
    QVariantList list;
    for (RoutePage *p : m_stack.pages()) list << QVariant::fromValue<QObject *>(p);
    return list;
}

// Signals only a real change, so attachView may be called repeatedly.
void AppRouter::setMounted(bool mounted) {
    if (m_mounted == mounted) return;
    m_mounted = mounted;
    emit mountedChanged(mounted);
}

void AppRouter::attachView() { setMounted(true); }

// The not-found page has an empty name and path but keeps its location, so only currentLocation
// tells it from an empty stack.
QString AppRouter::currentName() const { return m_stack.top() ? m_stack.top()->name() : QString(); }
QString AppRouter::currentLocation() const { return m_stack.top() ? m_stack.top()->location() : QString(); }
QString AppRouter::currentPath() const { return m_stack.top() ? m_stack.top()->path() : QString(); }

} // namespace vesk
