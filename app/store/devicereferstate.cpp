/*
 * Reads the refer link from the configuration on demand and passes configuration and language
 * changes on as changed(), which makes QML read it again.
 */
#include "app/store/devicereferstate.h"

#include "app/backend/remoteconfig.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/snackbar.h"
#include "platform/shareservice.h"

namespace vesk {

DeviceReferState::DeviceReferState(ReferralScreenDeps deps, QObject *parent) : QObject(parent), m_deps(deps) {
    connect(&m_deps.config, &RemoteConfig::applied, this, &DeviceReferState::changed);
    connect(&m_deps.l10n, &LocalisationController::changed, this, &DeviceReferState::changed);
}

// Nothing is cached, and a key without a value gives an empty string.
QString DeviceReferState::link() const { return m_deps.config.value(QStringLiteral("computer_refer_mobile")).value_or(QString()); }

void DeviceReferState::copy(const QString &text) {
    m_deps.share.copyText(text);
    m_deps.snackBar.show(m_deps.l10n.translate(QStringLiteral("clipboard_copied"), {{QStringLiteral("text"), QString()}}));
}

} // namespace vesk
