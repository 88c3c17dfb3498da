/*
 * Builds the dialog for choosing how to pay from two configuration values, the offered methods and
 * the recommended ones. Both go through the same parser, so they are compared as lower-cased,
 * trimmed names, and each name then forms the tile's translation key and icon path. The texts are
 * translated once, when the dialog is built.
 */
#include "app/store/paymentmethods.h"

#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/appdialog.h"

#include <QRegularExpression>

namespace vesk {

// Order and repeats are kept, so a name configured twice gives two tiles. "CreditCard| usdt||"
// gives "creditcard" and "usdt"; an absent value gives an empty list.
QStringList parsePaymentMethods(const std::optional<QString> &value) {
    QStringList out;
    if (!value) return out;
    for (const QString &part : value->toLower().split(QLatin1Char('|'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) out << name;
    }
    return out;
}

QString paymentMethodIcon(const QString &method) {
    return QStringLiteral("assets/images/icons/") + (method == QLatin1String("creditcard") ? QStringLiteral("card") : method) +
           QStringLiteral(".png");
}

// A number opening the text has no line break before it and is not counted: "1. a\n2. b" has one
// match and is no list, while a third numbered line makes it one.
bool hasNumberedLines(const QString &text) {
    if (text.isEmpty()) return false;
    static const QRegularExpression numbered(QStringLiteral("\\n[0-9]"));
    auto it = numbered.globalMatch(text);
    int count = 0;
    // Stops at the second match, since more would not change the answer.
    while (it.hasNext() && count < 2) {
        it.next();
        ++count;
    }
    return count > 1;
}

AppDialog PaymentMethodDialog(const LocalisationController &l10n, const ConfigValues &config) {
    const QStringList methods = parsePaymentMethods(config.value(QStringLiteral("payment_methods")));
    const QStringList recommended = parsePaymentMethods(config.value(QStringLiteral("rec_payment_methods")));
    QVariantList tiles;
    // The tiles follow the offered list; a recommended name that is not offered gets no tile.
    for (const QString &m : methods)
        tiles << QVariantMap{{QStringLiteral("name"), m},
                             {QStringLiteral("label"), l10n.translate(QStringLiteral("payment_method_") + m)},
                             {QStringLiteral("icon"), QStringLiteral("qrc:/") + paymentMethodIcon(m)},
                             {QStringLiteral("recommended"), recommended.contains(m)}};
    const QString description = l10n.translate(QStringLiteral("payment_method_desc"));
    AppDialog d;
    d.contentSource = QStringLiteral("qrc:/Vesk/PaymentMethodPage.qml");
    // With no methods the dialog is still built, with the empty-list text in place of the
    // description and never aligned to the start.
    d.contentProperties = {{QStringLiteral("methods"), tiles},
                           {QStringLiteral("title"), l10n.translate(QStringLiteral("payment_method_title"))},
                           {QStringLiteral("description"), methods.isEmpty() ? l10n.translate(QStringLiteral("payment_method_empty")) : description},
                           {QStringLiteral("descriptionAtStart"), !methods.isEmpty() && hasNumberedLines(description)},
                           {QStringLiteral("recommendedLabel"), l10n.translate(QStringLiteral("recommended"))},
                           {QStringLiteral("payLabel"), l10n.translate(QStringLiteral("plan_pay"))}};
    d.hideDismissButton = true;
    d.showCloseIcon = true;
    return d;
}

} // namespace vesk
