#pragma once
#include <QRegularExpression>
#include <QString>

#include <functional>

namespace vesk {

// The text with every match of the pattern replaced by what the function
// makes of it; the text between matches stays as it is.
QString replaceMatches(const QString &text, const QRegularExpression &pattern,
                       const std::function<QString(const QRegularExpressionMatch &)> &replacement);

} // namespace vesk
