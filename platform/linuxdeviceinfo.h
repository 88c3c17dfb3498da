#pragma once
#include "platform/deviceinfo.h"

namespace vesk {

// Device information on Linux: host name, the DMI product name as the model,
// /etc/machine-id as the system GUID.
class LinuxDeviceInfo : public DeviceInfoSource {
public:
    QCoro::Task<DeviceDescription> query() override;
    QString osVersion() const override;
    QString modelName(const QString &identifier) const override;
};

} // namespace vesk
