#pragma once
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vesk {

struct DiscoverHostsOptions {
    bool keepSavedList = false;
    std::function<void()> onChosen;
    std::function<void(const QVariantList &failures)> onFailure;
};

// What the start screen sets off in other subsystems. Each entry has a small
// working default here; the owners install their own as they land.
struct StartupDeps {
    // Host discovery: settles a working backend host, or reports failures.
    std::function<QCoro::Task<>(DiscoverHostsOptions)> discoverHosts;
    // The heartbeat answer of one host (empty map when it did not answer).
    std::function<QCoro::Task<QVariantMap>(QString host)> probeHost;
    std::function<QCoro::Task<>()> refreshTranslations;
    // Shows nothing for an empty list.
    std::function<QCoro::Task<>(QVariantList failures)> showHostFailureDialog;
    std::function<void(bool reprobe)> fetchNodeList;
    std::function<void(QString region)> showAdOverlay;
    // Whether the ads data kind finished its fetch (none: never reported).
    std::function<std::optional<bool>()> adsFetchReported;
    // None when the notification plugin gives no answer.
    std::function<QCoro::Task<std::optional<bool>>()> notificationsEnabled;
    std::function<QCoro::Task<>(QJsonValue pending)> prunePendingTransactions;
    std::function<QCoro::Task<>(QString key)> migratePreference;
    // The brand asset path of a template with {{source}} and {{lang}}.
    std::function<QCoro::Task<QString>(QString path)> loadBrandAsset;
    std::function<QString()> documentsFolder;

    static StartupDeps &instance();
    static void reset();
};

} // namespace vesk
