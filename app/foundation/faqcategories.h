#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace vesk {

// One question of the FAQ feed. Shared, since a screen marks it open or
// closed ("expanded") in the list every screen reads.
using FaqItemPtr = std::shared_ptr<QVariantMap>;

struct FaqCategory {
    QString name;
    QList<FaqItemPtr> items; // in feed order
};

// The categories in the order they first appear in the feed.
using FaqCategories = QList<FaqCategory>;

} // namespace vesk
