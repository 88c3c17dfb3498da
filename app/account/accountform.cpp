/*
 * Holds the state that both steps of the account form build on: the method in use, the typed
 * identifier or phone number, the loading flag and the logo. The constructor fills it from the
 * route's arguments and the configuration at hand; refreshConfig() later repeats the configuration
 * part and corrects choices that no longer fit. Changes are announced through changed(), which the
 * QML properties listen to. requestIdentifier() turns either kind of input into the text a request
 * sends.
 */
#include "app/account/accountform.h"

#include "app/backend/remoteconfig.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/brandassets.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/dialogbuilders.h"

#include <QLocale>

namespace vesk {

AccountFormState::AccountFormState(AccountFormDeps deps, const QVariantMap &args, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_tasks(m_deps.errors), m_type(args.value(QStringLiteral("type")).toString()),
      m_prev(args.value(QStringLiteral("prev")).toString()), m_routePhone(PhoneValue::fromRouteMap(args.value(QStringLiteral("phone")))),
      m_identifier(args.value(QStringLiteral("name")).toString()), m_phone(m_deps.phones, m_deps.flags, m_deps.context.lang()) {
    // Must come before isRegister() is asked below: a route without a type counts as a
    // registration.
    if (m_type.isEmpty()) m_type = QStringLiteral("register");
    m_phoneMethodAllowed = isRegister() && m_deps.config.value(QStringLiteral("phone_register_status")) == QStringLiteral("on");
    m_allowed = allowedPhoneCountries(m_deps.config);
    m_phone.setCountries(m_allowed, priorityPhoneCountries(m_deps.config, m_allowed));
    const QString locale = QLocale::territoryToCode(QLocale::system().territory());
    m_phone.setValue(initialPhoneCountry(m_deps.config, m_routePhone, m_allowed, locale));
    connect(&m_phone, &PhoneInputState::changed, this, &AccountFormState::changed);
    m_tasks.then(m_deps.brand.load(QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png")), [this](QString path) {
        m_logo = assetSource(path);
        emit changed();
    });
}

void AccountFormState::setIdentifier(const QString &text) {
    if (text == m_identifier) return;
    m_identifier = text;
    emit changed();
}

void AccountFormState::switchMethod() {
    if (!m_phoneMethodAllowed) return;
    m_isPhone = !m_isPhone;
    emit changed();
}

std::optional<QString> AccountFormState::requestIdentifier() const {
    if (!m_isPhone) return m_identifier.trimmed();
    const QString number = m_phone.value().international;
    if (number.isEmpty()) return std::nullopt;
    // The plus sign is left off: "+15550100" goes out as "15550100".
    return number.startsWith(QLatin1Char('+')) ? number.mid(1) : number;
}

QCoro::Task<> AccountFormState::refreshConfig() {
    QPointer<AccountFormState> self(this);
    RefreshConfigOptions options;
    options.maxAge = std::chrono::seconds(60);
    VESK_AWAIT(m_deps.config.refresh(options));
    if (!self) co_return;
    m_phoneMethodAllowed = isRegister() && m_deps.config.value(QStringLiteral("phone_register_status")) == QStringLiteral("on");
    // A form in phone mode falls back to e-mail when the switch has gone off; one in e-mail mode
    // stays there even if phones are now allowed.
    m_isPhone = m_isPhone && m_phoneMethodAllowed;
    m_allowed = allowedPhoneCountries(m_deps.config);
    m_phone.setCountries(m_allowed, priorityPhoneCountries(m_deps.config, m_allowed));
    // A country that has dropped off the list is replaced by the first allowed one, and the number
    // typed for it goes too. An empty list changes nothing here.
    if (!m_allowed.isEmpty() && !m_allowed.contains(m_phone.isoCode())) m_phone.setValue(PhoneValue{{}, {}, m_allowed.first()});
    emit changed();
}

void AccountFormState::setLoading(bool loading) {
    if (m_loading == loading) return;
    m_loading = loading;
    emit changed();
}

DialogHandle AccountFormState::showFailure(const QString &titleKey, const QString &message) {
    AppDialog d;
    d.title = m_deps.l10n.translate(titleKey);
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.message = message;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    return m_deps.dialogs.open(d);
}

} // namespace vesk
