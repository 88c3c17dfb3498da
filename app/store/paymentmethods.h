#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace vesk {

class ConfigValues;
class LocalisationController;
struct AppDialog;

// Method names of a "|"-separated configuration value, lower-cased and
// trimmed; empty names (a trailing or doubled "|") are dropped.
QStringList parsePaymentMethods(const std::optional<QString> &value);
// The icon file of a method under "assets/images/icons/" ("creditcard"
// shows card.png).
QString paymentMethodIcon(const QString &method);
// Whether a text holds more than one line break directly followed by a
// digit: a numbered list, shown aligned to the start.
bool hasNumberedLines(const QString &text);

// The payment method dialog: one tile per configured method ({name, label,
// icon, recommended}), the first selected. Its own content closes it with
// the chosen method's name; the close icon with no result.
AppDialog PaymentMethodDialog(const LocalisationController &l10n, const ConfigValues &config);

} // namespace vesk
