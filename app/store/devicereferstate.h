#pragma once
#include "app/store/referralscreendeps.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// The page that points desktop users to the mobile application: the
// configured "computer_refer_mobile" link as a QR code and as text to copy.
class DeviceReferState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The refer route builds its state.")
    Q_PROPERTY(QString link READ link NOTIFY changed)
public:
    DeviceReferState(ReferralScreenDeps deps, QObject *parent = nullptr);

    QString link() const;
    // The copy button: the field's text to the clipboard, then the snack bar.
    Q_INVOKABLE void copy(const QString &text);

Q_SIGNALS:
    void changed();

private:
    ReferralScreenDeps m_deps;
};

} // namespace vesk
