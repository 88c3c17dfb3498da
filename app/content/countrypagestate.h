#pragma once
#include "app/content/countryoptions.h"
#include "app/content/settingsscreendeps.h"
#include "app/foundation/taskscope.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// The state behind the country page: whether the country the server list is
// asked for is detected from the public address, and the picker of the
// platform's countries for choosing it by hand. The country itself lives in
// the shared country state; the page redraws when the localisation holder
// notifies.
class CountryPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The country route builds its state.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString automaticTitle READ automaticTitle NOTIFY changed)
    Q_PROPERTY(bool automatic READ automatic NOTIFY changed)
    Q_PROPERTY(QString countryTitle READ countryTitle NOTIFY changed)
    Q_PROPERTY(QString countrySubtitle READ countrySubtitle NOTIFY changed)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(bool pickerShown READ pickerShown NOTIFY pickerChanged)
    Q_PROPERTY(vesk::CountryOptions *options READ options CONSTANT)
public:
    explicit CountryPageState(SettingsScreenDeps deps, QObject *parent = nullptr);

    QString title() const;
    QString automaticTitle() const;
    bool automatic() const;
    QString countryTitle() const;
    QString countrySubtitle() const;
    QString searchLabel() const;
    bool pickerShown() const { return m_pickerShown; }
    CountryOptions *options() { return &m_options; }

    // The automatic switch moved. Turning it on while the tunnel is up
    // explains that the country cannot be found through the tunnel and
    // changes nothing; otherwise the flag is stored and, when on, the
    // country is detected.
    Q_INVOKABLE void setAutomatic(bool on);
    // The country tile: the picker opens while the country is picked by hand.
    Q_INVOKABLE void openPicker();
    Q_INVOKABLE void closePicker();
    // A country of the picker becomes the current one; the picker closes.
    Q_INVOKABLE void pickCountry(const QString &code);

Q_SIGNALS:
    void changed();
    void pickerChanged();

private:
    void showConnectedWarning();

    SettingsScreenDeps m_deps;
    CountryOptions m_options;
    bool m_pickerShown = false;
    TaskScope m_tasks;
};

} // namespace vesk
