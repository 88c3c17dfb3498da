#pragma once
#include <QString>

namespace vesk {

// The one sanitiser of texts from outside (server messages, notices, pop-ups,
// advertisement bodies, translations) that a view may show as rich text.

// The text as the rich-text renderer may show it: parsed by the renderer's
// own HTML reader with nothing loaded, then written back from what it
// understood, so scripts, style blocks, frames, objects and event attributes
// cannot survive; pictures and background images are kept only from https
// and the application's own resources. styleSheet applies to the parse.
QString sanitiseHtml(const QString &html, const QString &styleSheet = {});

// A picture source the views may load: https, or bundled with the application.
bool allowedPicture(const QString &src);

// For a view that shows a text as plain unless it looks like rich text (the
// renderer's automatic choice): the text itself when it does not look rich,
// else its sanitised form.
QString safeDisplayText(const QString &text);

} // namespace vesk
