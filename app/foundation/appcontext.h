#pragma once
#include "app/foundation/packageinfo.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace vesk {

class AnalyticsService;
class CurrentUser;
class DeviceInfoSource;
class Preferences;
class SecureValueStore;
class ShareService;

// Identity values of this run: one set, never stored as a whole.
class AppContext {
public:
    AppContext(Preferences &prefs, PackageInfo package, std::shared_ptr<DeviceInfoSource> device, const CurrentUser &user);

    // The app word: on first read the preference "app", else "vesk".
    QString app();
    void setApp(const QString &app) { m_app = app; }
    // The built-in brand word.
    static QString source() { return QStringLiteral("marvet"); }
    QString clipboardSource() const { return m_clipboardSource; }
    void setClipboardSource(const QString &source) { m_clipboardSource = source; }
    static QString channel() { return QStringLiteral("seo"); }
    static QString platform() { return QStringLiteral("macos"); }

    QString device() const { return m_device; }
    void setDevice(const QString &id) { m_device = id; }
    QString deviceId() const { return m_device; }
    void setDeviceId(const QString &id) { m_device = id; }
    QString deviceName() const { return m_deviceName; }
    QString deviceBrand() const { return m_deviceBrand; }
    QString deviceModelIdentifier() const { return m_deviceModelIdentifier; }
    QString deviceModel() const { return m_deviceModel; }
    QVariantMap deviceInfo() const { return m_deviceInfo; }
    // Read from the platform on first use.
    QString osVersion();
    DeviceInfoSource &deviceSource() const { return *m_deviceSource; }

    QString lang() const { return m_lang; }
    void setLang(const QString &lang) { m_lang = lang; }

    std::optional<QString> bundleID() const { return m_package.packageName; }
    std::optional<QString> version() const { return m_package.version; }
    std::optional<QString> build() const { return m_package.buildNumber; }
    const PackageInfo &package() const { return m_package; }

    // None until the remote configuration was first applied.
    std::optional<QString> officialWeb() const { return m_officialWeb; }
    void setOfficialWeb(const std::optional<QString> &web) { m_officialWeb = web; }

    const CurrentUser &currentUser() const { return m_user; }

    // Launch parameters read from the clipboard; only grows.
    QVariantMap clipboardData() const { return m_clipboardData; }
    void setClipboardData(const QVariantMap &data) { m_clipboardData = data; }

    // Whether the distribution channel is the store of this bundle identifier.
    bool appStoreMode();
    // Fixes the flag before its first use (tests of the store purchase path).
    void setAppStoreMode(bool on) { m_appStoreMode = on; }

    // The device values as initAppContext fills them (tests and background runs).
    void setDeviceValues(const QString &name, const QString &brand, const QString &modelIdentifier, const QString &model,
                         const QVariantMap &info);

    // The table fillTemplate fills from, in its order, before the caller's
    // parameters; absent values are null QVariants.
    QList<QPair<QString, QVariant>> templateValues();
    // The text with every placeholder {{key}} replaced: identity values first,
    // the caller's parameters over them. A key without a value (or whose value
    // is a null QVariant) stays as written; a null text stays null.
    QString fillTemplate(const QString &text, const QVariantMap &params = {});

private:
    Preferences &m_prefs;
    PackageInfo m_package;
    std::shared_ptr<DeviceInfoSource> m_deviceSource;
    const CurrentUser &m_user;
    std::optional<QString> m_app;
    QString m_clipboardSource = QStringLiteral("marvet");
    QString m_device;
    QString m_deviceName;
    QString m_deviceBrand;
    QString m_deviceModelIdentifier;
    QString m_deviceModel;
    QVariantMap m_deviceInfo;
    std::optional<QString> m_osVersion;
    QString m_lang = QStringLiteral("en");
    std::optional<QString> m_officialWeb;
    QVariantMap m_clipboardData;
    std::optional<bool> m_appStoreMode;
};

// Reads the clipboard's text and adds its key and value pairs to clipboardData.
QCoro::Task<> readClipboardLaunchParameters(AppContext &context, const ShareService &clipboard);
// The same on a given text.
void addClipboardLaunchParameters(AppContext &context, const QString &clipboardText);
// A "source" entry of clipboardData (also an empty one) replaces clipboardSource.
void applyClipboardSource(AppContext &context);

// What the analytics defaults of initAppContext take from other services.
struct IdentityDefaults {
    bool globalMode = false;     // the routing mode as the tunnel service holds it
    bool apiHostInList = false;  // the chosen backend host is one of the candidates
    std::optional<QString> savedHost; // the preference "host"
};

// Device identifier, device description and the analytics default parameters.
QCoro::Task<> initAppContext(AppContext &context, SecureValueStore &secure, AnalyticsService &analytics,
                             IdentityDefaults defaults);

} // namespace vesk
