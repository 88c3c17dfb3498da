// Services reach the views of one engine only, stay owned by their creator,
// and a view asking for one nobody bound stops the process.
#include "app/foundation/viewservices.h"
#include "app/ui/theme.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

namespace {

QVariant primaryColourSeenBy(QQmlEngine &engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vesk\nQtObject { property color seen: Theme.primary }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    return object ? object->property("seen") : QVariant(component.errorString());
}

TEST(ViewServices, EachEngineSeesTheServiceBoundToIt) {
    Theme first(nullptr), second(nullptr);
    QQmlEngine a, b;
    bindViewService(a, first);
    bindViewService(b, second);
    EXPECT_EQ(boundViewService<Theme>(&a), &first);
    EXPECT_EQ(boundViewService<Theme>(&b), &second);
    EXPECT_EQ(primaryColourSeenBy(a).value<QColor>(), first.brand());
}

TEST(ViewServices, TheEngineNeverDeletesABoundService) {
    Theme theme(nullptr);
    QPointer<Theme> alive(&theme);
    {
        QQmlEngine engine;
        bindViewService(engine, theme);
        EXPECT_TRUE(primaryColourSeenBy(engine).isValid());
    }
    EXPECT_TRUE(alive);
}

TEST(ViewServicesDeathTest, AViewAskingForAnUnboundServiceStopsTheProcess) {
    // A fresh process: the engine's loader thread does not survive a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QQmlEngine engine;
            primaryColourSeenBy(engine);
        },
        "No vesk::Theme was bound");
}

} // namespace
