#pragma once
#include "app/foundation/taskscope.h"
#include "app/store/storescreendeps.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesk {

class ScreenRoutes;

// The state behind the redeem page: the code field, the busy flag that
// turns repeated presses into nothing, and the redemption it starts.
class RedeemState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The redeem route builds its state.")
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The "redeem_desc" line, for signed-in users of a paid plan only.
    Q_PROPERTY(bool showDescription READ showDescription NOTIFY changed)
public:
    // code: the route's, shown in the field; nothing is sent until a submit.
    RedeemState(StoreScreenDeps deps, QString code, QObject *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool busy() const { return m_busy; }
    bool showDescription() const;

    // The redeem button and Enter in the field.
    Q_INVOKABLE void submit();
    QCoro::Task<> submitRedeemCode();

Q_SIGNALS:
    void changed();
    void codeChanged();

private:
    void setBusy(bool busy);

    StoreScreenDeps m_deps;
    QString m_code;
    bool m_busy = false;
    TaskScope m_tasks;
};

// The route "redeem" with its optional "code".
void registerRedeemRoute(ScreenRoutes &routes, StoreScreenDeps deps);

} // namespace vesk
