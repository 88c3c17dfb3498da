/*
 * Finds the picture for a brand word and language by trying a list of candidate paths against the
 * application's resources. Both load and resolve first reduce the word and language to plain ones,
 * then use the fully filled pattern as cache key. load searches on a miss and stores the hit,
 * while resolve answers at once and leaves the search to a background task that calls load.
 * Everything shares m_cache, which load alone fills.
 */
#include "app/foundation/brandassets.h"

#include "app/foundation/appcontext.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace vesk {

namespace {
const QString kSource = QStringLiteral("{{source}}");
const QString kLang = QStringLiteral("{{lang}}");

QString fill(QString pattern, const QString &source, const QString &langSuffix) {
    // The language arrives with its underscore, so "logo{{lang}}.png" becomes "logo_en.png", or
    // "logo.png" when the suffix is empty.
    return pattern.replace(kSource, source).replace(kLang, langSuffix);
}

} // namespace

BrandAssets::BrandAssets(const AppContext &context, const ErrorReporter &errors) : m_context(context), m_tasks(errors) {}

// A clipboard word that is not plain never reaches a path: the built-in brand stands in.
QString BrandAssets::safeSource(const std::optional<QString> &source) const {
    // Only an absent argument falls back to the context. An empty word that is passed in counts as
    // plain and is kept.
    const QString word = source.value_or(m_context.clipboardSource());
    return isPlainBrandWord(word) ? word : AppContext::source();
}

QString BrandAssets::safeLanguage(const std::optional<QString> &language) const {
    const QString lang = language.value_or(m_context.lang());
    return isPlainBrandWord(lang) ? lang : QStringLiteral("en");
}

QStringList brandAssetCandidates(const QString &pattern, const QString &source, const QString &lang) {
    const QString suffix = QStringLiteral("_") + lang;
    const bool hasLang = pattern.contains(kLang);
    const bool hasSource = pattern.contains(kSource);
    QStringList list;
    // For "assets/images/{{source}}/logo{{lang}}.png" with "a|b" and "en", the first four paths
    // use "a|b": logo_en.png, logo.png, then the two alias pictures. The same four follow for "a",
    // "b" and "marvet", and last come assets/images/logo_en.png and assets/images/logo.png, 18 in
    // all.
    list << fill(pattern, source, suffix);
    if (hasLang) list << fill(pattern, source, QString());
    if (hasSource) {
        list << QStringLiteral("assets/images/alias/") + source + QStringLiteral("/icon.png");
        list << QStringLiteral("assets/images/alias/") + source + QStringLiteral(".png");
        QStringList others;
        for (const QString &part : source.split(QLatin1Char('|')))
            if (!others.contains(part)) others << part;
        if (!others.contains(AppContext::source())) others << AppContext::source();
        // A source without "|" is its own only part and has been tried above, so it is taken out.
        others.removeAll(source);
        for (const QString &word : others) {
            list << fill(pattern, word, suffix);
            if (hasLang) list << fill(pattern, word, QString());
            list << QStringLiteral("assets/images/alias/") + word + QStringLiteral("/icon.png");
            list << QStringLiteral("assets/images/alias/") + word + QStringLiteral(".png");
        }
    }
    const QString last = pattern.section(QLatin1Char('/'), -1);
    list << QStringLiteral("assets/images/") + QString(last).replace(kLang, suffix);
    if (hasLang) list << QStringLiteral("assets/images/") + QString(last).replace(kLang, QString());
    return list;
}

bool isPlainBrandWord(const QString &word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_|]*$"));
    // In this expression "$" also matches before a final line break, so the line break is ruled
    // out separately.
    return plain.match(word).hasMatch() && !word.contains(QLatin1Char('\n'));
}

bool assetExists(const QString &path) {
    if (path.contains(QLatin1String(".."))) return false;
    return QFile::exists(QStringLiteral(":/") + path);
}

QString assetSource(const QString &path) {
    if (path.isEmpty() || path.contains(QLatin1String("{{")) || !assetExists(path)) return {};
    return QStringLiteral("qrc:/") + path;
}

QCoro::Task<QString> BrandAssets::load(QString pattern, std::optional<QString> sourceIn, std::optional<QString> languageIn) {
    const QString source = safeSource(sourceIn);
    const QString lang = safeLanguage(languageIn);
    const QString filled = fill(pattern, source, QStringLiteral("_") + lang);
    const auto hit = m_cache.constFind(filled);
    if (hit != m_cache.cend()) co_return hit.value();
    for (const QString &candidate : brandAssetCandidates(pattern, source, lang)) {
        if (assetExists(candidate)) {
            // The key is the path first wished for and the value the one found, so a fallback is
            // also found without a new search.
            m_cache.insert(filled, candidate);
            co_return candidate;
        }
    }
    co_return QString::fromLatin1(kDefaultBrandAsset);
}

QString BrandAssets::resolve(const QString &pattern) {
    const QString source = safeSource(std::nullopt);
    const QString lang = safeLanguage(std::nullopt);
    const QString filled = fill(pattern, source, QStringLiteral("_") + lang);
    const auto hit = m_cache.constFind(filled);
    if (hit != m_cache.cend()) return hit.value();
    // The lambda captures nothing and gets everything as parameters, which the coroutine frame
    // keeps; captures would be gone with the temporary lambda once it suspends. The liveness is
    // tested before self is touched. This call returns the default whatever the search finds; a
    // later call gets the cached path.
    m_tasks.start([](BrandAssets *self, Liveness alive, QString p, QString s, QString l) -> QCoro::Task<> {
        if (alive) co_await self->load(p, s, l);
    }(this, m_tasks.liveness(), pattern, source, lang));
    return QString::fromLatin1(kDefaultBrandAsset);
}

} // namespace vesk
