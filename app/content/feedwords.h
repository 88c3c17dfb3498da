#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace vesk {

// "a|b|c" of a feed field as a list without repeats, in order; absent: the
// one empty entry.
QStringList feedWords(const QVariantMap &object, const QString &key, bool lowerCase);
// "field_apps" as the set of lower-cased app words without the empty one;
// absent or empty: every app.
QSet<QString> feedApps(const QVariantMap &object);
// "field_exclude_channels" as the set of lower-cased channel words; absent:
// the empty channel.
QSet<QString> feedExcludedChannels(const QVariantMap &object);

// Whether a feed item naming these apps and excluded channels is meant for
// this app word and this build's channels ("|"-separated).
bool isFeedItemForBuild(const QSet<QString> &apps, const QSet<QString> &excludedChannels, const QString &appWord,
                        const QString &channelText);

} // namespace vesk
