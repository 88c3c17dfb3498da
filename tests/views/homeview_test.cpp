// The home screen's view: its pop-ups (and the requests they start) follow
// the first frame that shows it, so that none of that work holds the frame
// back, and a window that draws nothing still gets them.
#include "app/connection/homestate.h"
#include "app/shell/routepage.h"
#include "support/asynctest.h"
#include "support/testroot.h"
#include "rootviewfixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

class HomeView : public RootViewFixture {
protected:
    // The home state of the page on top, once the router shows home.
    HomeState *goHome() {
        root->router.go(QStringLiteral("/"));
        const RoutePage *top = root->router.pages().isEmpty() ? nullptr : root->router.pages().last();
        return top ? qobject_cast<HomeState *>(top->state()) : nullptr;
    }
};

TEST_F(HomeView, PopupsComeAfterTheFirstFrameThatShowsHome) {
    ASSERT_TRUE(waitUntil([&] { return view.isExposed(); }, std::chrono::seconds(5)));
    QSignalSpy frames(&view, &QQuickWindow::frameSwapped);
    HomeState *home = goHome();
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(items(QStringLiteral("homeScreen")).size(), 1) << "the page is built with the navigation";
    // Everything posted meanwhile runs, but no frame comes (the window draws
    // on a timer): nothing is offered yet.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(frames.isEmpty());
    EXPECT_FALSE(home->popupsShown()) << "offered before home was drawn";
    ASSERT_TRUE(waitUntil([&] { return home->popupsShown(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(frames.isEmpty()) << "offered without a frame of home";
}

TEST_F(HomeView, AHiddenWindowStillOffersThePopups) {
    view.hide();
    HomeState *home = goHome();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(waitUntil([&] { return home->popupsShown(); }, std::chrono::seconds(5)));
}

TEST_F(HomeView, AWindowHiddenBeforeItsFrameStillOffersThePopups) {
    HomeState *home = goHome();
    ASSERT_NE(home, nullptr);
    // Hidden in the same turn as the navigation: no frame of home comes.
    view.hide();
    EXPECT_TRUE(waitUntil([&] { return home->popupsShown(); }, std::chrono::seconds(5)));
}

} // namespace
