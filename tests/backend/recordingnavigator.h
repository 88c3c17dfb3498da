#pragma once
#include "app/ui/navigator.h"

#include <QList>
#include <QStringList>

namespace vesk::test {

// A window's navigation without a window: mounted or not as told, every
// route it was asked to open with its options, in order, with whether it was
// to replace the current page, and every page it was asked to close.
class RecordingNavigator : public Navigator {
public:
    bool mounted() const override { return isMounted; }
    QCoro::Task<bool> whenMounted(std::chrono::milliseconds) const override { co_return isMounted; }
    QCoro::Task<> openRoute(QString route, OpenRouteOptions options) override {
        record(route, options);
        co_return;
    }
    void startOpenRoute(QString route, OpenRouteOptions options) override { record(route, options); }
    bool pop() override {
        ++pops;
        return false;
    }
    QString currentName() const override { return opened.isEmpty() ? QString() : opened.constLast(); }

    bool isMounted = true;
    QStringList opened;
    QList<bool> replaced; // per entry of opened
    QList<OpenRouteOptions> options; // beside each route opened
    int pops = 0;

private:
    void record(const QString &route, const OpenRouteOptions &options) {
        opened << route;
        replaced << options.replace;
        this->options << options;
    }
};

} // namespace vesk::test
