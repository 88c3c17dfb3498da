#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// The picture shown when no brand asset is found.
inline constexpr auto kDefaultBrandAsset = "assets/images/icon.png";

// The asset path of a brand picture: the pattern with "{{source}}" and
// "{{lang}}" filled, or the first of the fallbacks that exists in the
// application's assets (other brand words, "icon.png", the shared images).
// Results are cached per filled path; the default is not.
QCoro::Task<QString> loadBrandAsset(QString pattern, std::optional<QString> source = std::nullopt,
                                   std::optional<QString> language = std::nullopt);
// For views that cannot wait: the cached result, or the default while a
// search starts in the background.
QString resolveBrandAsset(const QString &pattern);

// Whether a path names a file of the application's assets.
bool assetExists(const QString &path);
// A brand word may only be letters, digits, "_" and "|" before it becomes part of a path.
bool isPlainBrandWord(const QString &word);
// The paths loadBrandAsset tries, in order, for a plain source word and language.
QStringList brandAssetCandidates(const QString &pattern, const QString &source, const QString &language);
// Empties the cache (tests).
void clearBrandAssetCache();

} // namespace vesk
