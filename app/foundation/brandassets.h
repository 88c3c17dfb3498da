#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

class AppContext;

// The picture shown when no brand asset is found.
inline constexpr auto kDefaultBrandAsset = "assets/images/icon.png";

// Whether a path names a file of the application's assets.
bool assetExists(const QString &path);
// Resource address of an asset path for a view ("qrc:/assets/..."); empty
// for a path that would leave the assets or names no asset.
QString assetSource(const QString &path);
// A brand word may only be letters, digits, "_" and "|" before it becomes part of a path.
bool isPlainBrandWord(const QString &word);
// The paths BrandAssets::load tries, in order, for a plain source word and language.
QStringList brandAssetCandidates(const QString &pattern, const QString &source, const QString &language);

// Brand pictures by pattern: "{{source}}" and "{{lang}}" filled from the
// identity values, else the first fallback that exists in the application's
// assets (other brand words, "icon.png", the shared images). Results are
// cached per filled path; the default is not.
class BrandAssets {
public:
    BrandAssets(const AppContext &context, const ErrorReporter &errors);

    QCoro::Task<QString> load(QString pattern, std::optional<QString> source = std::nullopt,
                              std::optional<QString> language = std::nullopt);
    // For views that cannot wait: the cached result, or the default while a
    // search starts in the background.
    QString resolve(const QString &pattern);
    void clearCache() { m_cache.clear(); }

private:
    QString safeSource(const std::optional<QString> &source) const;
    QString safeLanguage(const std::optional<QString> &language) const;

    const AppContext &m_context;
    QHash<QString, QString> m_cache;
    TaskScope m_tasks;
};

} // namespace vesk
