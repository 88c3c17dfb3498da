#pragma once
#include "app/ui/navigator.h"

#include <QStringList>

namespace vesk::test {

// A window's navigation without a window: mounted or not as told, and every
// route it was asked to open, in order.
class RecordingNavigator : public Navigator {
public:
    bool mounted() const override { return isMounted; }
    QCoro::Task<bool> whenMounted(std::chrono::milliseconds) const override { co_return isMounted; }
    QCoro::Task<> openRoute(QString route, OpenRouteOptions) override {
        opened << route;
        co_return;
    }
    void startOpenRoute(QString route, OpenRouteOptions) override { opened << route; }
    bool pop() override { return false; }
    QString currentName() const override { return opened.isEmpty() ? QString() : opened.constLast(); }

    bool isMounted = true;
    QStringList opened;
};

} // namespace vesk::test
