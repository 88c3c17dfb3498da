/*
 * Exercises the delegate's static functions directly, with real windows and a real LinkSource: the
 * app outlives its last window, and a reopen request changes windows only when none is on screen.
 */
#include "platform/linksource.h"
#include "runner/appdelegate.h"

#include <gtest/gtest.h>

#include <QWindow>

#include <memory>

using namespace vesk;

TEST(AppDelegate, KeepsRunningWithoutWindows) { EXPECT_FALSE(AppDelegate::shouldTerminateAfterLastWindowClosed()); }

TEST(AppDelegate, ReopenShowsEveryWindowOnlyWhenNoneIsVisible) {
    auto a = std::make_unique<QWindow>();
    auto b = std::make_unique<QWindow>();
    a->resize(100, 100);
    b->resize(100, 100);

    EXPECT_TRUE(AppDelegate::reopenWindows());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());

    b->hide();
    EXPECT_TRUE(AppDelegate::reopenWindows()); // one is visible: nothing changes
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());

    a->hide();
    // b is now hidden and minimized at once, so making it visible is not enough: reopening must
    // clear the minimized state too.
    b->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(AppDelegate::reopenWindows());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(b->windowState() & Qt::WindowMinimized);
}

TEST(AppDelegate, HandsLinksToTheLinkSource) {
    LinkSource links;
    EXPECT_FALSE(AppDelegate::forwardLink(links, {}));
    EXPECT_TRUE(AppDelegate::forwardLink(links, "https://vesk.example/open?x=1"));
    // The refused empty link must leave no trace, so attach gives back the accepted one alone.
    EXPECT_EQ(links.attach(), QStringList{"https://vesk.example/open?x=1"});
}
