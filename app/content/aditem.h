#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace vesk {

// One advertisement of the ads feed after normalisation. Every key of the
// feed object stays in `fields`; the keys below are kept in their normal
// form. One item is shared by every region list that holds it.
struct AdItem {
    QVariantMap fields;
    QStringList regions;   // "field_region"; absent: the empty region
    QStringList targets;   // "field_target"; absent: the empty token (targeted at nobody)
    QSet<QString> behaviours; // "field_behavior": "anchor", "cover", "dialog_fullscreen", "dialog_float"
    int frequency = 1;        // at least 1
    int displayTime = 0;      // 0 to kMaxDisplayTime
    int autoDismissTime = 0;  // at least 0
    QSet<QString> excludeChannels; // lower-cased; absent: the empty channel
    QSet<QString> apps;            // lower-cased, the empty word removed; absent: every app
    // "image_media", "image" or "text". An image ad without an image turns
    // into a text ad for every later view.
    QString type;

    // A display time beyond this holds a dialog shut for too long: it is
    // taken as this many seconds (or banner ticks).
    static constexpr int kMaxDisplayTime = 60;

    bool isImage() const { return type == QLatin1String("image_media") || type == QLatin1String("image"); }
    bool has(const QString &behaviour) const { return behaviours.contains(behaviour); }
    // Text forms of fields; the empty text when absent.
    QString text(const QString &key) const;
    QString title() const { return text(QStringLiteral("title")); }
    QString body() const { return text(QStringLiteral("body")); }
    QString remoteMedia() const { return text(QStringLiteral("field_remote_media")); }
    QString link() const { return text(QStringLiteral("field_link")); }
};
using AdItemPtr = std::shared_ptr<AdItem>;

// A region with the ad picked for it.
struct AdEntry {
    QString region;
    AdItemPtr item;
};

// The feed object with the ad keys in normal form; none when its
// "field_type" is not exactly "image_media", "image" or "text".
std::optional<AdItem> normaliseAdItem(const QVariantMap &feedObject);
// Whether the item may be shown by this build: its apps name the app word
// (or none), and its excluded channels hold none of the build's channels
// (the channel text split at "|").
bool isAdForBuild(const AdItem &item, const QString &appWord, const QString &channelText);
// The same region and an ad that looks the same: title, type, image, link,
// body and behaviours.
bool isSameAd(const AdEntry &a, const AdEntry &b);

} // namespace vesk
