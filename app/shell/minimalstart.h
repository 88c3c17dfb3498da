#pragma once
#include "app/foundation/viewservices.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/foundation/taskscope.h"

namespace vesk {

class DeepLinks;

// Finishes start-up from the start page: the first navigation (the launching
// link or home) and the initialised signal. In a test build the automation
// may hold it until told to go on, so that early links can be observed.
class MinimalStart : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
public:
    // The one the composition root bound to the asking engine.
    static MinimalStart *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<MinimalStart>(engine); }
    MinimalStart(DeepLinks &links, const ErrorReporter &errors, QObject *parent = nullptr)
        : QObject(parent), m_links(links), m_tasks(errors) {}
    Q_INVOKABLE void start();
    bool finished() const { return m_finished; }
    // Lets a held start-up go on.
    void release();
    // Work that outlives the start screen (its clean-up).
    TaskScope &tasks() { return m_tasks; }

Q_SIGNALS:
    void finishedChanged();
    void released();

private:
    DeepLinks &m_links;
    TaskScope m_tasks;
    bool m_started = false;
    bool m_finished = false;
    bool m_released = false;
};

} // namespace vesk
