#pragma once
#include "app/foundation/viewservices.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace vesk {

// The short message at the foot of the window: one at a time, a newer one
// replacing the one shown, each hidden again after its time.
class SnackBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // Lines shown before the text is cut with an ellipsis.
    Q_PROPERTY(int maxLines READ maxLines CONSTANT)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
public:
    // The one the composition root bound to the asking engine.
    static SnackBar *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<SnackBar>(engine); }
    // No default: the views' snack bar is the one the composition root binds.
    explicit SnackBar(QObject *parent);

    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    static constexpr QRgb kDefaultBackground = 0xFF323232;

    QString text() const { return m_text; }
    bool shown() const { return m_timer.isActive(); }
    int maxLines() const { return 4; }
    QColor background() const { return m_background; }

    // An empty text shows nothing.
    void show(const QString &text, std::chrono::milliseconds duration = kDefaultDuration, QColor background = kDefaultBackground);
    Q_INVOKABLE void hide();

Q_SIGNALS:
    void changed();

private:
    QString m_text;
    QColor m_background = QColor::fromRgba(kDefaultBackground);
    QTimer m_timer;
};

} // namespace vesk
