#pragma once
#include "app/content/contentscreendeps.h"
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>

namespace vesk {

class DialogService;
class TopSitesState;

// The recommended sites as the dialog the home screen opens after a
// connection comes up. Its countdown closes this dialog through its own
// handle, whatever else is open on top of it.
class TopSitesDialog : public QObject {
    Q_OBJECT
public:
    TopSitesDialog(ContentScreenDeps deps, DialogService &dialogs, QObject *parent = nullptr);

    // Completes when the dialog has closed.
    QCoro::Task<> show();
    void open() { m_tasks.start(show()); }
    // The state of the dialog on screen; null while none is open.
    TopSitesState *current() const { return m_current; }
    // The countdown's period: a second, shorter in whole-process tests.
    void setCountdownTick(std::chrono::milliseconds tick) { m_tick = tick; }

private:
    ContentScreenDeps m_deps;
    DialogService &m_dialogs;
    std::chrono::milliseconds m_tick{std::chrono::seconds(1)};
    TopSitesState *m_current = nullptr;
    TaskScope m_tasks;
};

} // namespace vesk
