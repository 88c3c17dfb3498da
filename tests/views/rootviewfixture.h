#pragma once
// The root view of the QML module over a composition root of fakes, shown at
// the window's size, with every warning the views report collected: a test
// ends failing on any.
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

namespace vesk::test {

class RootViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root->initialised.complete();
        root->router.go(QStringLiteral("/faq"));
        root->bindViewServices(*view.engine());
        QObject::connect(view.engine(), &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list) warnings << e.toString();
        });
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(420, 720);
        view.setSource(QUrl(QStringLiteral("qrc:/Vesk/AppRoot.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready);
        view.show();
    }
    void TearDown() override { EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString(); }
    // The scene graph keeps a texture for each image it drew until the image
    // cache lets the image go and a later frame runs; a view destroyed first
    // leaves those textures to nobody. The scene goes while the view still
    // renders: its images are released, the cache drops them, and one more
    // frame deletes their textures.
    ~RootViewFixture() override {
        view.setSource(QUrl());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.releaseResources();
        view.grabWindow();
    }

    // Every item of the view with that object name, in tree order.
    QList<QQuickItem *> items(const QString &name) {
        QList<QQuickItem *> out;
        collect(view.contentItem(), name, out);
        return out;
    }

    TestRoot root;
    QQuickView view;
    QStringList warnings;

private:
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out) {
        if (!item) return;
        if (item->objectName() == name) out << item;
        for (QQuickItem *child : item->childItems()) collect(child, name, out);
    }
};

} // namespace vesk::test
