/*
 * Turns a raw feed map into a typed ad and answers whether it suits a build and whether two
 * entries are the same ad. The raw map stays in fields, which text() and isSameAd() read later,
 * while the typed members hold cleaned values.
 */
#include "app/content/aditem.h"

#include "app/content/feedwords.h"

#include <algorithm>
#include <limits>

namespace vesk {

namespace {

// The decimal integer of the value's text form, at least `minimum`; the
// default when it does not parse. Values too large for the counts stop at
// the largest int.
int readInteger(const QVariantMap &object, const QString &key, int fallback, int minimum) {
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull()) return fallback;
    bool ok = false;
    // Going through text accepts numbers and strings alike: " 7 " gives 7, while "2.5" or "abc"
    // gives the fallback.
    const qlonglong value = it->toString().trimmed().toLongLong(&ok, 10);
    if (!ok) return fallback;
    // With a minimum of 1, "0" becomes 1, and 3000000000 becomes 2147483647. Text beyond the
    // 64-bit range fails to parse above and gives the fallback.
    return int(std::clamp<qlonglong>(value, minimum, std::numeric_limits<int>::max()));
}

QSet<QString> toSet(const QStringList &list) { return QSet<QString>(list.cbegin(), list.cend()); }

} // namespace

QString AdItem::text(const QString &key) const {
    const QVariant v = fields.value(key);
    return v.isNull() ? QString() : v.toString();
}

std::optional<AdItem> normaliseAdItem(const QVariantMap &object) {
    const QVariant type = object.value(QStringLiteral("field_type"));
    // A type that is not a string leaves this empty, so the item is rejected below.
    const QString typeText = type.typeId() == QMetaType::QString ? type.toString() : QString();
    if (typeText != QLatin1String("image_media") && typeText != QLatin1String("image") && typeText != QLatin1String("text"))
        return std::nullopt;
    AdItem item;
    item.fields = object;
    item.type = typeText;
    item.regions = feedWords(object, QStringLiteral("field_region"), false);
    item.targets = feedWords(object, QStringLiteral("field_target"), false);
    // Kept as a set so that order and repeats in the feed do not make two ads differ in
    // isSameAd().
    item.behaviours = toSet(feedWords(object, QStringLiteral("field_behavior"), false));
    item.frequency = readInteger(object, QStringLiteral("field_frequency"), 1, 1);
    item.displayTime = std::min(readInteger(object, QStringLiteral("field_display_time"), 0, 0), AdItem::kMaxDisplayTime);
    item.autoDismissTime = readInteger(object, QStringLiteral("field_auto_dismiss_time"), 0, 0);
    item.excludeChannels = feedExcludedChannels(object);
    item.apps = feedApps(object);
    return item;
}

bool isAdForBuild(const AdItem &item, const QString &appWord, const QString &channelText) {
    return isFeedItemForBuild(item.apps, item.excludeChannels, appWord, channelText);
}

bool isSameAd(const AdEntry &a, const AdEntry &b) {
    // An entry without an item matches nothing, not even itself.
    if (a.region != b.region || !a.item || !b.item) return false;
    const AdItem &x = *a.item;
    const AdItem &y = *b.item;
    if (x.type != y.type || x.behaviours != y.behaviours) return false;
    // Frequency and times are left out, so an ad whose timing alone changed still counts as the
    // same. A key missing from both sides compares equal.
    for (const char *key : {"title", "field_remote_media", "field_link", "body"})
        if (x.fields.value(QLatin1String(key)) != y.fields.value(QLatin1String(key))) return false;
    return true;
}

} // namespace vesk
