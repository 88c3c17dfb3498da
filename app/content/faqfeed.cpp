/*
 * Converts the raw FAQ feed into the categories that the FAQ page lists, and compares question
 * titles. Filing goes through the feed once: an item is checked against the app word, converted,
 * and added to the category of its name. Conversion builds a new map, so the feed's own items stay
 * unchanged. Title matching works on text stripped of its markup, in lower case.
 */
#include "app/content/faqfeed.h"

#include "app/content/feedwords.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTextDocumentFragment>

#include <algorithm>

namespace vesk {

namespace {

// "[" + text + "]" decoded; none when it is no JSON list.
std::optional<QVariantList> decodeLinks(const QString &text, const WebContentBases &bases) {
    QJsonParseError error;
    // The field holds objects without surrounding brackets, so {"uri":"a"},{"uri":"b"} becomes a
    // list of two once wrapped.
    const QJsonDocument doc = QJsonDocument::fromJson((QLatin1Char('[') + text + QLatin1Char(']')).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QVariantList links = doc.toVariant().toList();
    for (QVariant &link : links) {
        // Elements that are not maps stay in the list untouched, which keeps the positions of the
        // others.
        if (link.typeId() != QMetaType::QVariantMap) continue;
        QVariantMap map = link.toMap();
        rewriteWebContentField(map, QStringLiteral("uri"), bases);
        // toMap() gave a copy, so the rewritten map has to be put back into the list.
        link = map;
    }
    return links;
}
} // namespace

QVariantMap convertFaqItem(const QVariantMap &item, const WebContentBases &bases) {
    QVariantMap out;
    for (auto it = item.cbegin(); it != item.cend(); ++it) {
        const QVariant &value = it.value();
        // An empty text is not decoded, as "[]" would turn it into an empty list; it takes the
        // general path below.
        if (it.key() == kFaqLinksKey && value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
            const std::optional<QVariantList> links = decodeLinks(value.toString(), bases);
            out.insert(it.key(), links ? QVariant(*links) : value);
            continue;
        }
        const std::optional<QString> rewritten = rewriteWebContent(value, bases, {.html = true});
        out.insert(it.key(), rewritten ? QVariant(*rewritten) : value);
    }
    return out;
}

FaqCategories fileFaqFeed(const QVariantList &items, const WebContentBases &bases, const QString &appWord) {
    FaqCategories categories;
    for (const QVariant &entry : items) {
        const QVariantMap item = entry.toMap();
        // With no excluded channels the channel test cannot reject anything, so the app word alone
        // decides.
        if (!isFeedItemForBuild(feedApps(item), {}, appWord, QString())) continue;
        const QVariant category = item.value(QStringLiteral("field_category"));
        const QString name = category.isNull() ? QString() : category.toString();
        auto it = std::find_if(categories.begin(), categories.end(), [&](const FaqCategory &c) { return c.name == name; });
        // insert() returns the new category's position, so the next line serves a found and an
        // added category alike.
        if (it == categories.end()) it = categories.insert(categories.end(), FaqCategory{name, {}});
        it->items << std::make_shared<QVariantMap>(convertFaqItem(item, bases));
    }
    return categories;
}

QString faqPlainTitle(const QVariantMap &item) {
    // Only the text of the markup counts; nothing is loaded here.
    return QTextDocumentFragment::fromHtml(item.value(QStringLiteral("title")).toString()).toPlainText();
}

bool faqTitleMatches(const QVariantMap &item, const QString &title, bool contain) {
    const QString q = title.toLower();
    const QString t = faqPlainTitle(item).toLower();
    // With contain set, "vpn" matches "What is a VPN?", and an empty title matches every question.
    return t == q || (contain && t.contains(q));
}

} // namespace vesk
