#pragma once
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vesk {

// Percent escapes decoded as UTF-8; absent when an escape is malformed or the
// bytes are not UTF-8.
std::optional<QString> decodeUriComponent(const QString &text);

// The key and value pairs of a clipboard attribution text, in order: the text
// is decoded, a leading address up to a "?" that comes before the first "="
// is dropped, the rest split at "&" with white space removed; parts without a
// key are skipped.
QList<QPair<QString, QString>> parseClipboardLaunchParameters(const QString &text);

} // namespace vesk
