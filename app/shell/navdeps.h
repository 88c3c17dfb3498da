#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vesk {

// What navigation, menus, dialogs and URL opening read from the services
// around them (texts, identity values, the remote configuration, the account
// holder). Kept behind this one seam so that each reader can be swapped for a
// plain value in tests and so the neighbouring services can grow on their own.
struct NavDeps {
    // Text of a localisation key; the default when missing, else the key.
    std::function<QString(const QString &key, const std::optional<QString> &fallback)> translate;
    // Text of the first key the current table holds.
    std::function<QString(const QStringList &keys, const std::optional<QString> &fallback)> translateFirst;
    // Placeholders filled with identity values (token, uid, name, version...).
    std::function<QString(const QString &text)> fillTemplate;
    // Value of a remote configuration key, none when absent.
    std::function<std::optional<QString>(const QString &key)> configValue;
    std::function<QString()> appVersion;
    std::function<bool()> appStoreMode;
    std::function<bool()> appReviewSwitch;
    std::function<bool()> isSignedIn;
    // The current user's audience type ("guest", "free", "free_purchased",
    // a plan type...); none when no account holder is reachable.
    std::function<std::optional<QString>()> userType;
    std::function<QString()> bundleId;
    std::function<QString()> channel;
    std::function<void(const QString &event, const QVariantMap &params)> logEvent;
    std::function<void(const QString &screen)> logScreenView;
    std::function<bool(const QString &text)> isHtml;
    // Host values the page frame's repair buttons depend on.
    std::function<QString()> apiHost;
    std::function<bool()> hostChosen;
    std::function<bool()> apiHostInList;
    // Actions of other subsystems started from routes and frames.
    std::function<void()> signOut;
    std::function<void()> confirmRepairNetwork;
    std::function<void(bool serviceReset)> recheckHosts;

    static NavDeps &instance();
    // Back to the built-in readers (tests call it between cases).
    static void reset();
};

// Shorthands over NavDeps::instance().
QString navTranslate(const QString &key, const std::optional<QString> &fallback = std::nullopt);
QString navTranslateFirst(const QStringList &keys, const std::optional<QString> &fallback = std::nullopt);
QString navFillTemplate(const QString &text);
std::optional<QString> navConfigValue(const QString &key);

// Tests and the start page set configuration values through this map.
void setNavConfig(const QVariantMap &values);

} // namespace vesk
