#include "app/ui/htmlsanitiser.h"

#include <QFont>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <vector>

namespace vesk {

namespace {

// Longer texts are cut before parsing: no notice comes near it, and the
// parse of a hostile body stays bounded.
constexpr qsizetype kMaxHtml = 512 * 1024;

// Reads nothing while sanitising: a source naming a local file (or a device
// that never ends) is only a name here.
class InertDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// Blocks whose content must not reach the reader at all: a style block would
// restyle the whole notice, the others would show their source as text.
QString withoutActiveBlocks(QString html) {
    static const QRegularExpression blocks(QStringLiteral("<(script|style|iframe|object|embed|template|noscript)\\b[^>]*>.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    html.remove(blocks);
    return html;
}

// Clears a background image that is not allowed; true when the format changed.
bool dropBackground(QTextFormat &format) {
    if (!format.hasProperty(QTextFormat::BackgroundImageUrl)) return false;
    if (allowedPicture(format.stringProperty(QTextFormat::BackgroundImageUrl))) return false;
    format.clearProperty(QTextFormat::BackgroundImageUrl);
    format.clearBackground(); // the reader may have turned the picture into a brush
    return true;
}

void sanitiseFrames(QTextFrame *frame) {
    QTextFrameFormat format = frame->frameFormat();
    if (dropBackground(format)) frame->setFrameFormat(format);
    if (auto *table = qobject_cast<QTextTable *>(frame)) {
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c) continue; // a spanned cell is visited once
                QTextCharFormat cellFormat = cell.format();
                if (dropBackground(cellFormat)) cell.setFormat(cellFormat);
            }
        }
    }
    for (QTextFrame *child : frame->childFrames()) sanitiseFrames(child);
}

void sanitiseDocument(QTextDocument &doc) {
    struct Range {
        int start;
        int length;
        bool remove; // a picture that is not allowed; else a background to clear
        QTextCharFormat format;
    };
    std::vector<Range> ranges;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (dropBackground(blockFormat)) QTextCursor(block).setBlockFormat(blockFormat);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && !allowedPicture(format.toImageFormat().name())) {
                ranges.push_back({fragment.position(), fragment.length(), true, {}});
            } else if (dropBackground(format)) {
                ranges.push_back({fragment.position(), fragment.length(), false, format});
            }
        }
    }
    // From the end, so earlier positions stay where they were.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        QTextCursor cursor(&doc);
        cursor.setPosition(it->start);
        cursor.setPosition(it->start + it->length, QTextCursor::KeepAnchor);
        if (it->remove) cursor.removeSelectedText();
        else cursor.setCharFormat(it->format);
    }
    sanitiseFrames(doc.rootFrame());
}

} // namespace

bool allowedPicture(const QString &src) {
    const QString s = src.trimmed();
    if (s.isEmpty() || s.contains(QLatin1Char('\\'))) return false;
    if (s.startsWith(QLatin1String(":/"))) return !s.contains(QLatin1String("..")); // a bundled resource
    const QUrl url(s);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return !url.host().isEmpty();
    if (scheme == QLatin1String("qrc")) return !s.contains(QLatin1String(".."));
    // A relative path names one of the application's own assets.
    return scheme.isEmpty() && url.host().isEmpty() && !s.startsWith(QLatin1Char('/')) && !s.contains(QLatin1String(".."));
}

QString sanitiseHtml(const QString &html, const QString &styleSheet) {
    InertDocument doc;
    doc.setDefaultStyleSheet(styleSheet);
    // The renderer takes the body's font size from the document's font,
    // never from a "body" rule; the written-back body carries it on.
    static const QRegularExpression bodySize(QStringLiteral("(?:^|[}\\s,])body\\s*\\{[^}]*\\bfont-size:\\s*(\\d+)px"));
    if (const QRegularExpressionMatch m = bodySize.match(styleSheet); m.hasMatch() && m.captured(1).toInt() > 0) {
        QFont font = doc.defaultFont();
        font.setPixelSize(m.captured(1).toInt());
        doc.setDefaultFont(font);
    }
    doc.setHtml(withoutActiveBlocks(html.left(kMaxHtml)));
    sanitiseDocument(doc);
    return doc.toHtml();
}

QString safeDisplayText(const QString &text) {
    if (!Qt::mightBeRichText(text)) return text;
    return sanitiseHtml(text);
}

} // namespace vesk
