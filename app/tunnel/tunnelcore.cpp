/*
 * Finds the native core library, binds its two entry points to the service and runs the start-up
 * sequence. Where the library file is present, properties are read through the bound functions;
 * otherwise they are asked for over the runner's channel. Initialisation always goes to the
 * channel and, when bound, to the library as well. A failed binding is logged and start-up carries
 * on, so later steps check the function pointers before using them.
 */
#include "app/tunnel/tunnelcore.h"

#include "platform/corelibrarypath.h"

#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferences.h"
#include "app/tunnel/tunnelservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

#include <dlfcn.h>

#include <vector>

namespace vesk {

QString tunnelCoreLibraryPath() {
    static const QString path = coreLibraryPath();
    return path;
}

// The file is looked for once; one that appears or vanishes later does not change the answer until
// the process restarts.
bool coreLibraryMissing() {
    static const bool missing = !QFileInfo::exists(tunnelCoreLibraryPath());
    return missing;
}

std::optional<QString> bindTunnelCore(TunnelService &service, const QString &path) {
    // The handle stays open for the process: the bound functions are never unbound.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return QString::fromLocal8Bit(dlerror());
    for (const char *symbol : {"TunnelInit", "TunnelProperty"}) {
        // Clears any earlier error, so the text read after a null result belongs to this dlsym
        // call. If there is still no text, the symbol was found but its value is null.
        dlerror();
        void *fn = dlsym(handle, symbol);
        if (!fn) {
            const char *err = dlerror();
            return err ? QString::fromLocal8Bit(err) : QStringLiteral("%1 is null").arg(QLatin1String(symbol));
        }
        // The two entry points have different signatures, so the name selects the cast. TunnelInit
        // is bound first and stays bound if TunnelProperty then fails.
        const bool bound = qstrcmp(symbol, "TunnelInit") == 0
                               ? service.bindTunnelInit(reinterpret_cast<TunnelService::TunnelInitFn>(fn))
                               : service.bindTunnelProperty(reinterpret_cast<TunnelService::TunnelPropertyFn>(fn));
        if (!bound) return QStringLiteral("%1 is already bound").arg(QLatin1String(symbol));
    }
    return std::nullopt;
}

// The arguments are held by reference across the awaits, so they must outlive the returned task.
QCoro::Task<> loadTunnelCore(TunnelService &service, const Preferences &prefs, TaskScope &tasks) {
    if (service.coreLibraryPresent()) {
        const QString path = service.coreLibraryFilePath();
        if (const std::optional<QString> error = bindTunnelCore(service, path))
            logMessage(QStringLiteral("[native] init error ") + path + QStringLiteral(" -> ") + *error);
    }

    // A preference that was never set counts as not agreed; the library's presence alone is enough
    // to ask for access.
    const bool agreed = prefs.boolValue(QStringLiteral("privacyPolicyAgreed")).value_or(false);
    if (agreed || service.coreLibraryPresent()) co_await service.requestHelperAccess();

    co_await initTunnel(service);

    // The pointer is a parameter and not a capture: parameters are copied into the coroutine
    // frame, while captures would vanish with the temporary lambda at the first suspension.
    tasks.start([](QPointer<TunnelService> guard) -> QCoro::Task<> {
        if (guard) co_await loadSecurityProperties(*guard);
    }(QPointer<TunnelService>(&service)));

    // Ready does not wait for the two properties, so a waiter may still find them empty.
    service.completeReady();
}

namespace {
// Passes the values by position, so args needs at least five items. The vector owns the UTF-8
// bytes and must stay alive and unchanged while init reads the pointers.
void callTunnelInit(TunnelService::TunnelInitFn init, const StringArgs &args) {
    std::vector<QByteArray> native;
    for (const auto &kv : args.items()) native.push_back(kv.second.toUtf8());
    init(native[0].constData(), native[1].constData(), native[2].constData(), native[3].constData(), native[4].constData());
}
} // namespace

QCoro::Task<> initTunnel(TunnelService &service) {
    AppContext &id = service.context();
    // callTunnelInit takes the first five items by position, so moving or adding an entry can
    // change which value reaches which native parameter.
    const StringArgs args{{QStringLiteral("app"), id.app().toLower()},
                          {QStringLiteral("device_name"), id.deviceName().toLower()},
                          {QStringLiteral("device_brand"), id.deviceBrand().toLower()},
                          {QStringLiteral("device_model"), id.deviceModel().toLower()},
                          {QStringLiteral("device_os_version"), id.osVersion().toLower()}};
    co_await service.invokeTunnelChannel(QStringLiteral("init"), args);

    if (!service.coreLibraryPresent()) co_return;
    const auto init = service.tunnelInitFn();
    if (!init) co_return;
    // Our copies live until the call returns; the library copies what it keeps.
    callTunnelInit(init, args);
}

QCoro::Task<std::optional<QString>> getTunnelProperty(TunnelService &service, QString identifier) {
    if (service.coreLibraryPresent()) {
        const auto property = service.tunnelPropertyFn();
        // With the library present but the function unbound the answer is none; the channel is not
        // tried instead.
        if (!property) co_return std::nullopt;
        const QByteArray key = identifier.toUtf8();
        const char *answer = property(key.constData());
        if (!answer) co_return std::nullopt;
        // Bytes that are not valid UTF-8 give none instead of text with replacement characters.
        // Stateless makes a sequence cut off at the end count as an error too.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(answer));
        if (decoder.hasError()) co_return std::nullopt;
        co_return text;
    }
    StringArgs args;
    args.insert(QStringLiteral("key"), identifier);
    const std::optional<QVariant> answer = co_await service.invokeTunnelChannel(QStringLiteral("tunnel_property"), args);
    if (!answer) co_return std::nullopt;
    co_return answer->toString();
}

// QCoro tasks run as soon as they are created, so each emplace below already sends its request. A
// property that has a value is not asked for again.
QCoro::Task<> loadSecurityProperties(TunnelService &service) {
    QPointer<TunnelService> guard(&service);
    // Both requests are started before either is awaited.
    std::optional<QCoro::Task<std::optional<QString>>> version;
    std::optional<QCoro::Task<std::optional<QString>>> sign;
    if (service.securityVersion().isEmpty())
        version.emplace(getTunnelProperty(service, QString::fromLatin1(kSecurityVersionPropertyId)));
    if (service.sign().isEmpty()) sign.emplace(getTunnelProperty(service, QString::fromLatin1(kSignPropertyId)));
    if (version) {
        const std::optional<QString> v = co_await std::move(*version);
        // The service may have been destroyed during the await, so the result is stored through
        // the guard and not the reference.
        if (guard && v) guard->setSecurityVersion(*v);
    }
    if (sign) {
        const std::optional<QString> s = co_await std::move(*sign);
        if (guard && s) guard->setSign(*s);
    }
}

} // namespace vesk
