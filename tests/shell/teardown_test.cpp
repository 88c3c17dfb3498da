// The application taken down: its pages, built long after the services,
// go before the services they use.
#include "app/connection/homestate.h"
#include "app/content/adbannerhost.h"
#include "app/shell/compositionroot.h"
#include "app/shell/routetable.h"
#include "content/adfeed.h"
#include "support/testroot.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Finds the page by the type of its state object, as the router lists its pages only as RoutePage.
// Returns null when no page holds a HomeState, so the caller asserts the result before using it.
HomeState *shownHome(const AppRouter &router) {
    for (RoutePage *page : router.pages())
        if (auto *home = qobject_cast<HomeState *>(page->state())) return home;
    return nullptr;
}

} // namespace

TEST(TeardownTest, TheHomeBannerHandsItsAdBackWhileTheAdsStillLive) {
    test::TestRoot root;
    test::fileFeed(root->adverts, {test::adObject(QStringLiteral("everyone"))});
    root->router.setMounted(true);
    root->router.go(QStringLiteral("/home"), initialisedMark());
    HomeState *home = shownHome(root->router);
    ASSERT_NE(home, nullptr);
    AdSlotState *banner = home->footerBanner()->slotState();
    ASSERT_NE(banner, nullptr);
    ASSERT_EQ(root->adverts.registry().visibleCount(QStringLiteral("home_footer")), 1);

    // Turns null once the advertisements are destroyed, so the handler below can ask whether they
    // still live without touching a dead object.
    const QPointer<Advertisements> ads(&root->adverts);
    bool bannerWent = false;
    QObject::connect(banner, &QObject::destroyed, [&] {
        bannerWent = true;
        ASSERT_FALSE(ads.isNull()) << "the banner outlived the ads it shows";
        EXPECT_EQ(ads->registry().visibleCount(QStringLiteral("home_footer")), 0);
    });
    // The handler runs inside this call. QObject emits destroyed from its base destructor, so the
    // slot's own destructor has already run when the count is read.
    root.root.reset();
    EXPECT_TRUE(bannerWent);
}
