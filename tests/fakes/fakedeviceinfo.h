#pragma once
#include "platform/deviceinfo.h"

#include <QHash>
#include <stdexcept>

namespace vesk {

// Scripted device information: for tests.
class FakeDeviceInfo : public DeviceInfoSource {
public:
    DeviceDescription description;
    QString os = QStringLiteral("Test OS 1.0");
    QHash<QString, QString> names;
    bool failing = false;

    QCoro::Task<DeviceDescription> query() override {
        if (failing) throw std::runtime_error("device information unavailable");
        co_return DeviceDescription(description); // a copy: co_return of an lvalue moves out of it
    }
    QString osVersion() const override { return os; }
    QString modelName(const QString &identifier) const override { return names.value(identifier, identifier); }
};

} // namespace vesk
