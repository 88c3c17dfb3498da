#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace vesk {

// What the platform reports about the machine.
struct DeviceDescription {
    QString computerName;
    QString modelIdentifier;
    QString systemGuid; // empty when the platform has none
    QVariantMap raw;    // everything reported, as received
};

// Device information: the description, the operating-system version and the
// lookup from hardware model identifiers to marketing names.
class DeviceInfoSource {
public:
    virtual ~DeviceInfoSource() = default;
    // Throws when the platform cannot be asked.
    virtual QCoro::Task<DeviceDescription> query() = 0;
    virtual QString osVersion() const = 0;
    // The marketing name of a model identifier; an unknown identifier gives itself.
    virtual QString modelName(const QString &identifier) const = 0;
};

} // namespace vesk
