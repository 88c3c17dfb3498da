#pragma once
#include <QByteArray>
#include <QHash>

#include <optional>

namespace vesk {

// The messages of a compiled gettext catalogue (.mo): original text to its
// translation, both as the file holds them (UTF-8). Only the singular form of
// a plural entry is kept; the header entry and empty translations are left
// out. None when the data is not a well-formed catalogue: a file that is cut
// short or points outside itself yields nothing rather than part of it.
std::optional<QHash<QByteArray, QByteArray>> parseMoCatalog(const QByteArray &data);

} // namespace vesk
