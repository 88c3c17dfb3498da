#pragma once
#include "app/foundation/viewservices.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// Why start-up could not finish, for the view shown instead of the
// application. Empty while start-up has not failed.
class StartupFailureReason : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    // The one the composition root bound to the asking engine.
    static StartupFailureReason *create(QQmlEngine *engine, QJSEngine *) {
        return boundViewService<StartupFailureReason>(engine);
    }
    // No default: the views' reason is the one the composition root binds.
    explicit StartupFailureReason(QObject *parent) : QObject(parent) {}

    QString text() const { return m_text; }
    void set(const QString &text) {
        if (text == m_text) return;
        m_text = text;
        emit changed();
    }

Q_SIGNALS:
    void changed();

private:
    QString m_text;
};

} // namespace vesk
