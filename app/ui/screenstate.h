#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QStringList>

namespace vesk {

class ConfigValues;

// Values screens read from the remote configuration when their state is
// created; a refresh while the screen is open does not change them.
// A floating-point value; the default when absent, unreadable or not finite; never negative.
double readConfigNumber(const ConfigValues &config, const QString &key, const QString &fallbackText);
// A whole number; the default when absent or unreadable.
qint64 readConfigWholeNumber(const ConfigValues &config, const QString &key, const QString &fallbackText);
// isTruthy of the value, or of the default when absent.
bool readConfigSwitch(const ConfigValues &config, const QString &key, const QString &fallbackText);
// Upper-cased and split at "|", parts not trimmed.
QStringList readConfigCountryList(const ConfigValues &config, const QString &key, const QStringList &fallback);

// The scroll state behind HintScrollView: both flags start true, so no hint
// shows before the first scroll or size notification.
class HintScrollState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool atTop READ atTop NOTIFY changed)
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY changed)
public:
    using QObject::QObject;
    bool atTop() const { return m_atTop; }
    bool atBottom() const { return m_atBottom; }
    // Recomputes the flags; notifies only when one of them changed.
    Q_INVOKABLE void update(double pixels, double minExtent, double maxExtent);

Q_SIGNALS:
    void changed();

private:
    bool m_atTop = true;
    bool m_atBottom = true;
};

// Width of a LoadingButton at a controller value: 400 down to 50 over the
// first 15 % of the run, 50 afterwards.
double loadingButtonWidth(double controllerValue);
// The label shows while the width is above 75, the spinner otherwise.
bool loadingButtonShowsLabel(double controllerValue);

} // namespace vesk
