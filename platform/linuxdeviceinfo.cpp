/*
 * Collects the host name, two DMI strings and Qt's system values into one description, whose raw
 * map repeats the main fields beside the extra ones. query() has no co_await, so its file reads
 * run straight through without suspending.
 */
#include "platform/linuxdeviceinfo.h"

#include <QFile>
#include <QHash>
#include <QSysInfo>

namespace vesk {

namespace {
// Reads at most 256 bytes and trims the line end. A file that cannot be opened gives an empty
// string, which query() treats like a blank one.
QString readFirstLine(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readLine(256)).trimmed();
}
} // namespace

QCoro::Task<DeviceDescription> LinuxDeviceInfo::query() {
    DeviceDescription d;
    d.computerName = QSysInfo::machineHostName();
    const QString dmi = QStringLiteral("/sys/class/dmi/id/");
    const QString product = readFirstLine(dmi + QStringLiteral("product_name"));
    const QString vendor = readFirstLine(dmi + QStringLiteral("sys_vendor"));
    // Without a DMI product name the processor architecture, such as "x86_64", stands in as the
    // model.
    d.modelIdentifier = product.isEmpty() ? QSysInfo::currentCpuArchitecture() : product;
    d.systemGuid = QString::fromUtf8(QSysInfo::machineUniqueId());
    // The vendor is reported only here, and stays in the map as an empty string when DMI has none.
    d.raw = {
        {QStringLiteral("computerName"), d.computerName},
        {QStringLiteral("hostName"), d.computerName},
        {QStringLiteral("model"), d.modelIdentifier},
        {QStringLiteral("vendor"), vendor},
        {QStringLiteral("systemGUID"), d.systemGuid},
        {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("kernelType"), QSysInfo::kernelType()},
        {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
        {QStringLiteral("osRelease"), QSysInfo::prettyProductName()},
        {QStringLiteral("productType"), QSysInfo::productType()},
        {QStringLiteral("productVersion"), QSysInfo::productVersion()},
    };
    co_return d;
}

QString LinuxDeviceInfo::osVersion() const { return QSysInfo::prettyProductName(); }

QString LinuxDeviceInfo::modelName(const QString &identifier) const {
    // Virtual machines report technical product names; the rest are shown as reported.
    static const QHash<QString, QString> names = {
        {QStringLiteral("Standard PC (i440FX + PIIX, 1996)"), QStringLiteral("QEMU virtual machine")},
        {QStringLiteral("Standard PC (Q35 + ICH9, 2009)"), QStringLiteral("QEMU virtual machine")},
        {QStringLiteral("VirtualBox"), QStringLiteral("VirtualBox virtual machine")},
        {QStringLiteral("VMware Virtual Platform"), QStringLiteral("VMware virtual machine")},
    };
    // The match is exact, and an identifier not in the table comes back unchanged.
    return names.value(identifier, identifier);
}

} // namespace vesk
