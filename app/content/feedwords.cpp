/*
 * Splits the "|"-separated word lists of feed items and decides from them whether an item is meant
 * for this build. The app list admits and the channel list rejects, and an item must pass both
 * tests.
 */
#include "app/content/feedwords.h"

namespace vesk {

namespace {
QSet<QString> toSet(const QStringList &list) { return QSet<QString>(list.cbegin(), list.cend()); }
} // namespace

QStringList feedWords(const QVariantMap &object, const QString &key, bool lowerCase) {
    const auto it = object.constFind(key);
    // The one empty entry matters for channels: an item without an exclusion field excludes the
    // empty channel, and an empty channelText splits into just that word.
    if (it == object.constEnd() || it->isNull()) return {QString()};
    QStringList out;
    for (QString word : it->toString().split(QLatin1Char('|'))) {
        if (lowerCase) word = word.toLower();
        // Compared after lower-casing, so "A|b|a" gives "a" and "b".
        if (!out.contains(word)) out << word;
    }
    return out;
}

QSet<QString> feedApps(const QVariantMap &object) {
    if (!object.contains(QStringLiteral("field_apps"))) return {};
    QSet<QString> apps = toSet(feedWords(object, QStringLiteral("field_apps"), true));
    // Without this, an empty field would leave a set holding the empty word, which is not empty
    // and so would turn away the named apps.
    apps.remove(QString());
    return apps;
}

QSet<QString> feedExcludedChannels(const QVariantMap &object) {
    return toSet(feedWords(object, QStringLiteral("field_exclude_channels"), true));
}

bool isFeedItemForBuild(const QSet<QString> &apps, const QSet<QString> &excludedChannels, const QString &appWord,
                        const QString &channelText) {
    if (!apps.isEmpty() && !apps.contains(appWord.toLower())) return false;
    for (const QString &channel : channelText.split(QLatin1Char('|')))
        if (excludedChannels.contains(channel)) return false;
    return true;
}

} // namespace vesk
