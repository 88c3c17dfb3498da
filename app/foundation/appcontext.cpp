/*
 * Keeps the identity values of one run and turns them into template text and analytics defaults.
 * Values come from the preferences, the package information, the device source and the clipboard;
 * some are looked up on first use and then kept in optional members, so a setter called earlier
 * wins over the lookup. The clipboard functions first merge pairs into clipboardData, then
 * applyClipboardSource takes "source" from it. That has to happen before initAppContext if the
 * analytics defaults are to carry the clipboard's word, because they are a snapshot taken at its
 * end.
 */
#include "app/foundation/appcontext.h"

#include "app/foundation/replacematches.h"

#include "app/foundation/currentuser.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/clipboardattribution.h"
#include "app/foundation/packageinfo.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "platform/deviceinfo.h"
#include "platform/shareservice.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>

namespace vesk {

namespace {
QVariant optional(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }
} // namespace

// The preferences and the user are held by reference and must outlive this object. The device
// source is shared, and must not be null because deviceSource() dereferences it.
AppContext::AppContext(Preferences &prefs, PackageInfo package, std::shared_ptr<DeviceInfoSource> device, const CurrentUser &user)
    : m_prefs(prefs), m_package(std::move(package)), m_deviceSource(std::move(device)), m_user(user) {}

QString AppContext::app() {
    if (!m_app) {
        // Read once: a later change of the preference is not seen in this run, and after setApp
        // the preference is not read at all.
        const auto stored = m_prefs.stringValue(QStringLiteral("app"));
        m_app = stored ? *stored : QStringLiteral("vesk");
    }
    return *m_app;
}

QString AppContext::osVersion() {
    if (!m_osVersion) m_osVersion = m_deviceSource->osVersion();
    return *m_osVersion;
}

bool AppContext::appStoreMode() {
    if (!m_appStoreMode) {
        static const QHash<QString, QString> storeNames = {
            {QStringLiteral("net.pelumo.appstore"), QStringLiteral("appstore")},
            {QStringLiteral("com.trevanta.store"), QStringLiteral("googleplay")},
            {QStringLiteral("com.trevanta.macos"), QStringLiteral("macappstore")},
            {QStringLiteral("com.lumoviq.appstore"), QStringLiteral("vesk_appstore")},
        };
        // The flag becomes true only when the identifier is in the table and its store name equals
        // channel(). An identifier outside the table settles it as false for the rest of the run.
        const auto id = bundleID();
        if (!id) return false; // not known yet: asked again later
        const auto found = storeNames.constFind(*id);
        m_appStoreMode = found != storeNames.cend() && found.value() == channel();
    }
    return *m_appStoreMode;
}

// Leaves the device identifier alone; that goes through setDevice.
void AppContext::setDeviceValues(const QString &name, const QString &brand, const QString &modelIdentifier, const QString &model,
                                 const QVariantMap &info) {
    m_deviceName = name;
    m_deviceBrand = brand;
    m_deviceModelIdentifier = modelIdentifier;
    m_deviceModel = model;
    m_deviceInfo = info;
}

void addClipboardLaunchParameters(AppContext &ctx, const QString &clipboardText) {
    QVariantMap data = ctx.clipboardData();
    // insert overwrites, so of two pairs with the same key the later one wins, while keys from
    // earlier reads stay. For "a=1&a=2" the entry "a" ends as "2".
    for (const auto &[key, value] : parseClipboardLaunchParameters(clipboardText)) data.insert(key, value);
    ctx.setClipboardData(data);
}

QCoro::Task<> readClipboardLaunchParameters(AppContext &context, const ShareService &clipboard) {
    // Nothing is awaited here, so the clipboard text is merged within this one step.
    addClipboardLaunchParameters(context, clipboard.clipboardText());
    co_return;
}

void applyClipboardSource(AppContext &ctx) {
    const QVariantMap data = ctx.clipboardData();
    // The lookup tells a missing entry from an empty one: without "source" the present word stays,
    // with an empty "source" it becomes empty.
    const auto it = data.constFind(QStringLiteral("source"));
    if (it != data.cend()) ctx.setClipboardSource(it.value().toString());
}

// The references are used again after each co_await, so the caller has to keep all three objects
// alive until the task ends. The device identifier and model are set before the defaults are
// built, since the defaults read them back from the context. An identifier derived from the
// machine is put in the context but not written to the secure store here.
QCoro::Task<> initAppContext(AppContext &ctx, SecureValueStore &secure, AnalyticsService &analytics, IdentityDefaults known) {
    const std::optional<QString> stored = co_await secure.read(QStringLiteral("deviceID"));
    DeviceInfoSource &source = ctx.deviceSource();
    const DeviceDescription d = co_await source.query(); // a failure here ends start-up

    // An empty stored identifier (also one that could not be deciphered) is
    // no identifier: the machine's own is used instead.
    if (stored && !stored->isEmpty())
        ctx.setDevice(*stored);
    else
        ctx.setDevice(QString::fromLatin1(QCryptographicHash::hash(d.systemGuid.toUtf8(), QCryptographicHash::Md5).toHex()));
    QString model = source.modelName(d.modelIdentifier);
    // A model the source has no name for is shown by its raw identifier rather than as an empty
    // text.
    if (model.isEmpty()) model = d.modelIdentifier;
    ctx.setDeviceValues(d.computerName, QStringLiteral("apple"), d.modelIdentifier, model, d.raw);

    // Stays null when the chosen host is one of the candidates; otherwise it carries the saved
    // host, which may itself be absent.
    QVariant testHub;
    if (!known.apiHostInList) testHub = optional(known.savedHost);

    // Sent as null when it equals the built-in word, so a value here means that the clipboard
    // brought a different one.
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
        {QStringLiteral("global_mode"), known.globalMode},
    };
    analytics.setDefaultEventParameters(defaults);
}

// Not const, because app() and osVersion() may fill their stored values here. The token, name and
// uid are read from the current user at each call, so a change of account shows in the next
// template.
QList<QPair<QString, QVariant>> AppContext::templateValues() {
    return {
        {QStringLiteral("app"), app()},
        {QStringLiteral("source"), source()},
        {QStringLiteral("clipboardSource"), m_clipboardSource},
        {QStringLiteral("channel"), channel()},
        {QStringLiteral("platform"), platform()},
        {QStringLiteral("device"), m_device},
        {QStringLiteral("osVersion"), osVersion()},
        {QStringLiteral("lang"), m_lang},
        {QStringLiteral("bundleID"), optional(bundleID())},
        {QStringLiteral("version"), optional(version())},
        {QStringLiteral("build"), optional(build())},
        {QStringLiteral("officialWeb"), optional(m_officialWeb)},
        {QStringLiteral("token"), m_user.token()},
        {QStringLiteral("name"), m_user.name()},
        {QStringLiteral("uid"), m_user.uid()},
    };
}

QString AppContext::fillTemplate(const QString &text, const QVariantMap &params) {
    if (text.isNull()) return text;
    // A text without placeholders returns before the table is built, and so triggers none of the
    // first-use lookups.
    if (!text.contains(QLatin1String("{{"))) return text;
    QHash<QString, QVariant> table;
    for (const auto &[key, value] : templateValues()) table.insert(key, value);
    // The parameters go in last to override identity values of the same key. A null parameter
    // overrides too: with "app" given as null, {{app}} stays as written.
    for (auto it = params.begin(); it != params.end(); ++it) table.insert(it.key(), it.value());

    // Two or more braces on each side, as few characters as possible between
    // them, none of them a line break.
    static const QRegularExpression placeholder(QStringLiteral("\\{{2,}[^\\n\\r\\x{2028}\\x{2029}]*?\\}{2,}"));
    return replaceMatches(text, placeholder, [&table](const QRegularExpressionMatch &m) {
        const QString whole = m.captured();
        // Exactly two characters are cut from each end: "{{app}}" has 7, so mid(2, 3) gives "app".
        // With three braces a side, "{{{app}}}" gives the key "{app}", which the identity table
        // does not hold. Spaces count as part of the key.
        const auto found = table.constFind(whole.mid(2, whole.size() - 4));
        return found != table.cend() && !found.value().isNull() ? found.value().toString() : whole;
    });
}

} // namespace vesk
