#pragma once
#include "app/ui/navigator.h"

#include <QStringList>

namespace vesk::test {

// A window's navigation without a window: mounted or not as told, and every
// route it was asked to open with its options, in order.
class RecordingNavigator : public Navigator {
public:
    bool mounted() const override { return isMounted; }
    QCoro::Task<bool> whenMounted(std::chrono::milliseconds) const override { co_return isMounted; }
    QCoro::Task<> openRoute(QString route, OpenRouteOptions o) override {
        opened << route;
        options << o;
        co_return;
    }
    void startOpenRoute(QString route, OpenRouteOptions o) override {
        opened << route;
        options << o;
    }
    bool pop() override { return false; }
    QString currentName() const override { return opened.isEmpty() ? QString() : opened.constLast(); }

    bool isMounted = true;
    QStringList opened;
    QList<OpenRouteOptions> options; // beside each route opened
};

} // namespace vesk::test
