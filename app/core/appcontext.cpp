/*
 * Fills in the process-wide identity values. A device id is derived from the machine id on first
 * start, and a non-empty "source" entry in the clipboard data replaces the default source.
 */
#include "app/core/appcontext.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace vesk {

AppContext &AppContext::instance() {
    static AppContext ctx;
    return ctx;
}

QCoro::Task<> readClipboardLaunchParameters() { co_return; }

void applyClipboardSource() {
    auto &ctx = AppContext::instance();
    const QString source = ctx.clipboardData().value(QStringLiteral("source")).toString();
    if (!source.isEmpty()) ctx.setClipboardSource(source);
}

QCoro::Task<> initAppContext() {
    auto &ctx = AppContext::instance();
    // An id that was set earlier is kept.
    if (ctx.deviceId().isEmpty())
        ctx.setDeviceId(QString::fromLatin1(QCryptographicHash::hash(QSysInfo::machineUniqueId(), QCryptographicHash::Md5).toHex()));
    co_return;
}

} // namespace vesk
