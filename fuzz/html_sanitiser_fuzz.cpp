// The HTML sanitiser: whatever goes in, what comes out holds no script,
// frame, object or event attribute, and loads pictures only over https or
// from the application's own resources.
#include "app/ui/htmlsanitiser.h"
#include "fuzzsupport.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdlib>

using namespace vesk;

namespace {
class InertDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(true);
    const QString out = sanitiseHtml(fuzz::text(data, size));
    // Past the renderer's own head: what the text itself became.
    const QString body = out.mid(out.indexOf(QLatin1String("<body")));
    // Text comes out escaped, so every "<" opens a tag the renderer wrote.
    static const QRegularExpression activeTag(QStringLiteral("<\\s*(script|iframe|object|embed)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (activeTag.match(body).hasMatch()) std::abort();
    // An event attribute is a name in a tag; the same letters inside a quoted
    // value (a picture's relative name, say) are text, not an attribute.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|'[^']*'"));
    static const QRegularExpression eventAttribute(QStringLiteral("\\son[a-z]+\\s*="),
                                                   QRegularExpression::CaseInsensitiveOption);
    for (auto it = tag.globalMatch(body); it.hasNext();) {
        QString names = it.next().captured(0);
        names.replace(quoted, QStringLiteral("\"\""));
        if (eventAttribute.match(names).hasMatch()) std::abort();
    }
    InertDocument doc;
    doc.setHtml(out);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && !allowedPicture(format.toImageFormat().name())) std::abort();
            if (format.hasProperty(QTextFormat::BackgroundImageUrl) &&
                !allowedPicture(format.stringProperty(QTextFormat::BackgroundImageUrl)))
                std::abort();
        }
    safeDisplayText(fuzz::text(data, size));
    return 0;
}
