#pragma once
#include "app/backend/webcontent.h"
#include "app/foundation/faqcategories.h"

#include <QVariantList>
#include <QVariantMap>

namespace vesk {

// The key under which a question carries its links.
inline const QString kFaqLinksKey = QStringLiteral("field_links");

// One question as the FAQ keeps it: "field_links" (JSON objects separated by
// commas) decoded into a list with each "uri" made absolute; every other
// value made absolute in HTML mode. A "field_links" that does not decode
// stays the text it was.
QVariantMap convertFaqItem(const QVariantMap &item, const WebContentBases &bases);
// The feed's questions meant for this app word, converted and filed under
// their "field_category" (empty when absent), categories in the order they
// first appear and questions in feed order. No channel filter applies.
FaqCategories fileFaqFeed(const QVariantList &items, const WebContentBases &bases, const QString &appWord);

// The question's title without its markup.
QString faqPlainTitle(const QVariantMap &item);
// Whether a screen opened with this title (and contain flag) opens the item:
// the plain titles compared in lower case, whole or as a part.
bool faqTitleMatches(const QVariantMap &item, const QString &title, bool contain);

} // namespace vesk
