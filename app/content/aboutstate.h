#pragma once
#include "app/content/aboutscreendeps.h"
#include "app/foundation/taskscope.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// The about screen: the brand logo once resolved, the version, the update
// check unless the app-review switch is on, and the diagnostics section
// while the user is an administrator.
class AboutState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The about route builds its state.")
    // The logo's resource address; empty until it is resolved.
    Q_PROPERTY(QString logo READ logo NOTIFY changed)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool updateButtonShown READ updateButtonShown NOTIFY changed)
    // Null unless the user is an administrator.
    Q_PROPERTY(vesk::DiagnosticsState *diagnostics READ diagnostics NOTIFY changed)
public:
    // Starts resolving the logo.
    explicit AboutState(AboutScreenDeps deps, QObject *parent = nullptr);
    ~AboutState() override;

    QString logo() const { return m_logo; }
    QString version() const;
    bool updateButtonShown() const;
    DiagnosticsState *diagnostics() const { return m_diagnostics; }

    // The "update_check" button: an interactive check in mode "force",
    // with a configuration refresh.
    Q_INVOKABLE void checkForUpdate();

Q_SIGNALS:
    void changed();

private:
    // The diagnostics section follows the account's administrator role.
    void followAccount();

    AboutScreenDeps m_deps;
    QString m_logo;
    QPointer<DiagnosticsState> m_diagnostics;
    TaskScope m_tasks;
};

} // namespace vesk
