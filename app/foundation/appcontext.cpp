#include "app/foundation/appcontext.h"

#include "app/tunnel/tunnelservice.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/clipboardattribution.h"
#include "app/foundation/packageinfo.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/serviceregistry.h"
#include "platform/linuxdeviceinfo.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QHash>

namespace vesk {

namespace {
std::shared_ptr<DeviceInfoSource> &deviceSourceSlot() {
    static std::shared_ptr<DeviceInfoSource> source;
    return source;
}

std::function<bool()> &apiHostInListSlot() {
    static std::function<bool()> reader;
    return reader;
}

QVariant optional(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }

// The routing mode as the tunnel service holds it; before it says, the stored choice.
bool globalModeNow() {
    if (auto tunnel = ServiceRegistry::instance().get<TunnelService>()) {
        const QVariant mode = tunnel->property("globalMode");
        if (mode.isValid()) return mode.toBool();
    }
    if (auto prefs = ServiceRegistry::instance().get<Preferences>()) return prefs->boolValue(QStringLiteral("globalMode")).value_or(false);
    return false;
}
} // namespace

AppContext &AppContext::instance() {
    static AppContext ctx;
    return ctx;
}

void AppContext::reset() { *this = AppContext(); }

QString AppContext::app() {
    if (!m_app) {
        // The preferences are needed for the first read; until they are ready
        // the default is given without being kept.
        auto prefs = ServiceRegistry::instance().get<Preferences>();
        if (!prefs) return QStringLiteral("vesk");
        const auto stored = prefs->stringValue(QStringLiteral("app"));
        m_app = stored ? *stored : QStringLiteral("vesk");
    }
    return *m_app;
}

QString AppContext::osVersion() {
    if (!m_osVersion) m_osVersion = deviceInfoSource()->osVersion();
    return *m_osVersion;
}

std::optional<QString> AppContext::packageValue(std::optional<QString> &cache, int which) {
    if (cache) return cache;
    auto info = ServiceRegistry::instance().get<PackageInfo>();
    if (!info) return std::nullopt;
    cache = which == 0 ? info->packageName : which == 1 ? info->version : info->buildNumber;
    return cache;
}

std::optional<QString> AppContext::bundleID() { return packageValue(m_bundleID, 0); }
std::optional<QString> AppContext::version() { return packageValue(m_version, 1); }
std::optional<QString> AppContext::build() { return packageValue(m_build, 2); }

bool AppContext::appStoreMode() {
    if (!m_appStoreMode) {
        static const QHash<QString, QString> storeNames = {
            {QStringLiteral("net.pelumo.appstore"), QStringLiteral("appstore")},
            {QStringLiteral("com.trevanta.store"), QStringLiteral("googleplay")},
            {QStringLiteral("com.trevanta.macos"), QStringLiteral("macappstore")},
            {QStringLiteral("com.lumoviq.appstore"), QStringLiteral("vesk_appstore")},
        };
        const auto id = bundleID();
        if (!id) return false; // not known yet: asked again later
        const auto found = storeNames.constFind(*id);
        m_appStoreMode = found != storeNames.cend() && found.value() == channel();
    }
    return *m_appStoreMode;
}

void AppContext::setDeviceValues(const QString &name, const QString &brand, const QString &modelIdentifier, const QString &model,
                                 const QVariantMap &info) {
    m_deviceName = name;
    m_deviceBrand = brand;
    m_deviceModelIdentifier = modelIdentifier;
    m_deviceModel = model;
    m_deviceInfo = info;
}

std::shared_ptr<DeviceInfoSource> deviceInfoSource() {
    auto &slot = deviceSourceSlot();
    if (!slot) slot = std::make_shared<LinuxDeviceInfo>();
    return slot;
}

void setDeviceInfoSource(std::shared_ptr<DeviceInfoSource> source) { deviceSourceSlot() = std::move(source); }

void setApiHostInListReader(std::function<bool()> reader) { apiHostInListSlot() = std::move(reader); }

void addClipboardLaunchParameters(const QString &clipboardText) {
    auto &ctx = AppContext::instance();
    QVariantMap data = ctx.clipboardData();
    for (const auto &[key, value] : parseClipboardLaunchParameters(clipboardText)) data.insert(key, value);
    ctx.setClipboardData(data);
}

QCoro::Task<> readClipboardLaunchParameters() {
    QString text;
    if (auto *clipboard = QGuiApplication::clipboard()) text = clipboard->text();
    addClipboardLaunchParameters(text);
    co_return;
}

void applyClipboardSource() {
    auto &ctx = AppContext::instance();
    const QVariantMap data = ctx.clipboardData();
    const auto it = data.constFind(QStringLiteral("source"));
    if (it != data.cend()) ctx.setClipboardSource(it.value().toString());
}

QCoro::Task<> initAppContext() {
    auto &ctx = AppContext::instance();
    const std::optional<QString> stored = co_await readSecureValue(QStringLiteral("deviceID"));
    auto source = deviceInfoSource();
    const DeviceDescription d = co_await source->query(); // a failure here ends start-up

    // An empty stored identifier (also one that could not be deciphered) is
    // no identifier: the machine's own is used instead.
    if (stored && !stored->isEmpty())
        ctx.setDevice(*stored);
    else
        ctx.setDevice(QString::fromLatin1(QCryptographicHash::hash(d.systemGuid.toUtf8(), QCryptographicHash::Md5).toHex()));
    QString model = source->modelName(d.modelIdentifier);
    if (model.isEmpty()) model = d.modelIdentifier;
    ctx.setDeviceValues(d.computerName, QStringLiteral("apple"), d.modelIdentifier, model, d.raw);

    auto prefs = ServiceRegistry::instance().get<Preferences>();
    QVariant testHub;
    const bool inList = apiHostInListSlot() ? apiHostInListSlot()() : false;
    if (!inList && prefs) testHub = optional(prefs->stringValue(QStringLiteral("host")));

    const QString clipboardSource = ctx.clipboardSource();
    const QVariantMap defaults = {
        {QStringLiteral("test_hub"), testHub},
        {QStringLiteral("app"), ctx.app()},
        {QStringLiteral("version"), optional(ctx.version())},
        {QStringLiteral("build"), optional(ctx.build())},
        {QStringLiteral("clipboard_source"), clipboardSource == AppContext::source() ? QVariant() : QVariant(clipboardSource)},
        {QStringLiteral("source"), AppContext::source()},
        {QStringLiteral("channel"), AppContext::channel()},
        {QStringLiteral("platform"), AppContext::platform()},
        {QStringLiteral("device"), ctx.device()},
        {QStringLiteral("device_model"), ctx.deviceModel()},
        {QStringLiteral("os_version"), ctx.osVersion()},
        {QStringLiteral("is_physical_device"), QVariant()},
        {QStringLiteral("global_mode"), globalModeNow()},
    };
    if (auto analytics = ServiceRegistry::instance().get<AnalyticsService>()) analytics->setDefaultEventParameters(defaults);
}

} // namespace vesk
