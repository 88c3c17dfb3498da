#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class DeviceInfoSource;

// The signed-in user as far as templates need it.
struct ContextUser {
    QString token;
    QString name;
    QString uid;
};

// Process-wide identity values: one set per process, never stored as a whole.
class AppContext {
public:
    static AppContext &instance();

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

    QString lang() const { return m_lang; }
    void setLang(const QString &lang) { m_lang = lang; }

    // From the package information of the ServiceRegistry, read on first use;
    // absent while the registry has none ready.
    std::optional<QString> bundleID();
    std::optional<QString> version();
    std::optional<QString> build();

    // None until the remote configuration was first applied.
    std::optional<QString> officialWeb() const { return m_officialWeb; }
    void setOfficialWeb(const std::optional<QString> &web) { m_officialWeb = web; }

    std::optional<ContextUser> currentUser() const { return m_currentUser; }
    void setCurrentUser(const std::optional<ContextUser> &user) { m_currentUser = user; }

    // Launch parameters read from the clipboard; only grows.
    QVariantMap clipboardData() const { return m_clipboardData; }
    void setClipboardData(const QVariantMap &data) { m_clipboardData = data; }

    // Whether the distribution channel is the store of this bundle identifier.
    bool appStoreMode();

    // The device values as initAppContext fills them (tests and background runs).
    void setDeviceValues(const QString &name, const QString &brand, const QString &modelIdentifier, const QString &model,
                         const QVariantMap &info);
    // Back to the values of a fresh process (tests).
    void reset();

private:
    std::optional<QString> packageValue(std::optional<QString> &cache, int which);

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
    std::optional<QString> m_bundleID, m_version, m_build;
    std::optional<QString> m_officialWeb;
    std::optional<ContextUser> m_currentUser;
    QVariantMap m_clipboardData;
    std::optional<bool> m_appStoreMode;
};

// The platform's device information; tests put a fake in place.
std::shared_ptr<DeviceInfoSource> deviceInfoSource();
void setDeviceInfoSource(std::shared_ptr<DeviceInfoSource> source);

// The host state's flag "the chosen API host is one of the candidate hosts",
// installed by the host state; false until then.
void setApiHostInListReader(std::function<bool()> reader);

// Reads the clipboard text and adds its key and value pairs to clipboardData.
QCoro::Task<> readClipboardLaunchParameters();
// The same on a given text.
void addClipboardLaunchParameters(const QString &clipboardText);
// A "source" entry of clipboardData (also an empty one) replaces clipboardSource.
void applyClipboardSource();
// Device identifier, device description and the analytics default parameters.
QCoro::Task<> initAppContext();

} // namespace vesk
