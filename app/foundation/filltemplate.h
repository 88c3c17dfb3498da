#pragma once
#include <QString>
#include <QList>
#include <QPair>
#include <QVariantMap>

namespace vesk {

// The text with every placeholder {{key}} replaced: identity values of
// AppContext first, the caller's parameters over them. A key without a value
// (or whose value is a null QVariant) stays as written; a null text stays null.
QString fillTemplate(const QString &text, const QVariantMap &params = {});

// The table fillTemplate fills from, in its order, before the caller's
// parameters; absent values are null QVariants.
QList<QPair<QString, QVariant>> templateValues();

} // namespace vesk
