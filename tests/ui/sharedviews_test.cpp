/*
 * Builds small QML pages from the shared views and inspects the items they create, which are found
 * by objectName. A test first puts the root's state in place, then calls load, which binds the
 * root's services to a new view and shows the page. The glyph test at the end loads no page: it
 * compares the code points of the icon table and the menu with the installed font.
 */
#include "app/content/menus.h"
#include "app/ui/screenstate.h"
#include "app/ui/materialicons.h"
#include "app/ui/sharedviews.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtQml>

using namespace vesk;
using namespace vesk::test;

namespace {
// Searches depth first, starting with the item itself, and returns the first match. It follows
// childItems, the visual tree, so it also reaches items that a view has moved into another parent.
// Null means no such item, which the tests use to tell that an action was not created.
QQuickItem *find(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem *c : root->childItems())
        if (QQuickItem *f = find(c, name)) return f;
    return nullptr;
}

// Loads a small page built from the shared views, offscreen, over the
// holders of the composition root.
class SharedViewsTest : public ::testing::Test {
protected:
    // Writes the page to a file and loads it as the application would load one. Each call
    // overwrites the same Page.qml, which works because a view has read its page by the time load
    // returns.
    std::unique_ptr<QQuickView> load(const QByteArray &qml) {
        QFile f(dir.filePath("Page.qml"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("import QtQuick\nimport Vesk\n" + qml);
        // Closing flushes the text to disk; the engine would otherwise read an empty or partial
        // file.
        f.close();
        auto view = std::make_unique<QQuickView>();
        // Must come before setSource, because the page's bindings are evaluated while it is
        // created and need the services by then.
        world->bindViewServices(*view->engine());
        view->setSource(QUrl::fromLocalFile(f.fileName()));
        EXPECT_EQ(view->status(), QQuickView::Ready);
        view->resize(420, 720);
        view->show();
        return view;
    }
    // The frame's actions follow the root's host state.
    void setHostState(const QString &host, bool chosen, bool inList) {
        HostState &hosts = world->hosts;
        hosts.setApiHost(host);
        hosts.setHostChosen(chosen);
        // When the host is to be unlisted, another one is listed, so the list is not empty and the
        // host is really absent from it.
        hosts.setCandidateHosts(inList ? QStringList{host} : QStringList{QStringLiteral("https://listed.example")});
        hosts.updateTestHubProperty();
        // Confirms that the setup produced the membership the row asks for. A failing ASSERT
        // leaves only this helper, so the calling test goes on.
        ASSERT_EQ(hosts.apiHostInList(), inList);
    }
    // Outlives the views: those are locals of a test and are destroyed before the fixture, so the
    // services bound to their engines stay valid.
    TestRoot world;
    QTemporaryDir dir;
};
} // namespace

TEST_F(SharedViewsTest, PageFrameActionsFollowTheHostState) {
    // Recheck needs a host that is listed but was not chosen; reset needs a chosen host that is no
    // longer listed. An empty host, or a chosen one still in the list, offers neither.
    struct Case {
        const char *host;
        bool chosen, inList;
        bool recheck, reset;
    } cases[] = {{"", false, true, false, false},
                 {"https://h.example", false, true, true, false},
                 {"https://h.example", true, false, false, true},
                 {"https://h.example", true, true, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.host) + (c.chosen ? " chosen" : "") + (c.inList ? " listed" : ""));
        setHostState(QString::fromLatin1(c.host), c.chosen, c.inList);
        // A new page is loaded after each change of state, so the rows check what a page shows
        // when created, not how an open one reacts.
        auto view = load("PageFrame { width: 420; height: 720; title: \"T\" }");
        EXPECT_EQ(find(view->rootObject(), "frameAction_recheck") != nullptr, c.recheck);
        EXPECT_EQ(find(view->rootObject(), "frameAction_serviceReset") != nullptr, c.reset);
    }
    auto view = load("PageFrame { width: 420; height: 720; title: \"Plain\"; titleView: Text { objectName: \"custom\"; Accessible.name: \"custom\" } }");
    EXPECT_NE(find(view->rootObject(), "custom"), nullptr);
    // The custom title view takes the title's place: the plain title is not shown.
    QQuickItem *title = find(view->rootObject(), "pageTitle");
    // The plain title may be left uncreated or merely hidden; both count.
    EXPECT_TRUE(title == nullptr || !title->isVisible());
}

TEST_F(SharedViewsTest, HintScrollViewShowsWhereMoreContentLies) {
    auto view = load("HintScrollView { width: 420; height: 300\n"
                     "  Rectangle { width: 420; height: 1000 } }");
    QQuickItem *root = view->rootObject();
    auto visible = [&](const char *name) { return find(root, name)->isVisible(); };
    // The hint may settle only after some events have run, so the first check waits. The later
    // ones do not: a change of contentY must show in the hints at once.
    ASSERT_TRUE(waitUntil([&] { return visible("hintBottom"); }));
    EXPECT_FALSE(visible("hintTop"));
    QQuickItem *flick = find(root, "hintScrollFlickable");
    // Content of 1000 in a view of 300 can scroll by 700, so 300 lies between the ends and 700 is
    // the very bottom.
    flick->setProperty("contentY", 300);
    EXPECT_TRUE(visible("hintTop") && visible("hintBottom"));
    flick->setProperty("contentY", 700);
    EXPECT_TRUE(visible("hintTop"));
    EXPECT_FALSE(visible("hintBottom"));

    auto small = load("HintScrollView { width: 420; height: 300\n  Rectangle { width: 420; height: 100 } }");
    // Nothing is expected to appear, so there is no condition to wait for; running the pending
    // events gives a wrong hint the chance to show up.
    QCoreApplication::processEvents();
    EXPECT_FALSE(find(small->rootObject(), "hintTop")->isVisible());
    EXPECT_FALSE(find(small->rootObject(), "hintBottom")->isVisible());
}

// Every icon the views ask for is drawn by the installed icon font: a
// missing one would show as an empty box.
TEST(SharedViewsGlyphs, EveryIconTheViewsUseIsInTheIconFont) {
    TestRoot world;
    const QFont font(QStringLiteral("Material Icons"));
    // QFont keeps the family that was asked for even when it is missing. QFontInfo reports the one
    // really used, which reveals a substitute.
    if (!QFontInfo(font).family().contains(QStringLiteral("Material Icons")))
        GTEST_SKIP() << "the Material Icons font is not installed";
    const QFontMetrics metrics(font);
    // Every meaning of the icon table, then those of the menu's icon names.
    QList<int> codePoints;
    // The value of a meaning is itself the code point of its glyph, so it can be checked without a
    // lookup.
    for (const MaterialIconRow &row : materialIconTable()) codePoints << int(row.meaning);
    for (const char *name : {"storeFront", "country", "menu", "account", "store", "redeem", "share", "shareHistory", "refer",
                             "contact", "faq", "topSites", "setting", "languages", "unbind", "about", "logout", "login",
                             "repairNetwork", "notice", "telegram", "website", "backupDomain", "featureRequest", "bugReport"}) {
        const QVariant icon = lookupMenuIcon(QString::fromLatin1(name));
        ASSERT_TRUE(icon.isValid()) << name;
        codePoints << icon.toMap().value(QStringLiteral("codePoint")).toInt();
    }
    for (const int cp : codePoints) {
        const QString text = world->sharedViews.glyph(cp);
        // Code points above 0xFFFF take two QChars, so the text is converted back to a whole code
        // point before the font is asked.
        EXPECT_TRUE(metrics.inFontUcs4(text.toUcs4().value(0))) << std::hex << cp;
    }
    EXPECT_TRUE(world->sharedViews.glyph(MaterialIcon::None).isEmpty());
}
