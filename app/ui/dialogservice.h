#pragma once
#include "app/foundation/viewservices.h"
#include "app/ui/appdialog.h"
#include "app/ui/opendialogs.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QVariantList>

#include <coroutine>
#include <vector>

namespace vesk {

class ConfigValues;
class DialogService;
class LocalisationController;

// One open dialog. Closing through the handle closes exactly that dialog,
// whatever else is open on top of it.
class DialogHandle {
public:
    DialogHandle() = default;
    DialogHandle(DialogService *service, int id) : m_service(service), m_id(id) {}
    int id() const { return m_id; }
    bool isOpen() const;
    void close(const QVariant &result = {}) const;
    // The dialog's result: true from the dismiss button, invalid when it was
    // closed without one.
    QCoro::Task<QVariant> result() const;

private:
    QPointer<DialogService> m_service;
    int m_id = 0;
};

// Shows dialogs over the window, topmost last, and yields their results.
class DialogService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList dialogs READ dialogs NOTIFY dialogsChanged)
    // The open dialogs, for the view to list.
    Q_PROPERTY(vesk::OpenDialogs *open READ openDialogs CONSTANT)
public:
    // The one the composition root bound to the asking engine.
    static DialogService *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<DialogService>(engine); }
    // Buttons without a text of their own get the translated defaults; a
    // message is HTML when the configured pattern says so.
    DialogService(const LocalisationController &l10n, const ConfigValues &config, QObject *parent = nullptr);
    ~DialogService() override;

    DialogHandle open(const AppDialog &dialog);
    DialogHandle open(const ConfirmDialog &dialog);
    QCoro::Task<QVariant> show(const AppDialog &dialog);
    QCoro::Task<QVariant> show(const ConfirmDialog &dialog);

    bool isOpen(int id) const { return m_open.contains(id); }
    // Closes one dialog with a result; nothing when it is already closed.
    void close(int id, const QVariant &result = {});
    QCoro::Task<QVariant> waitFor(int id);
    // Nobody is left to answer (the application is going): every open
    // dialog closes, and every wait on a dialog, now or later, ends with
    // WaitCancelled, so the work behind it unwinds instead of staying
    // suspended for ever. Whoever owns the service calls this while the
    // services that work uses still live.
    void cancelAll();

    // The view's description of every open dialog, topmost last: id, kind,
    // title, messages, icon, buttons (text and whether it yields true) ...
    QVariantList dialogs() const;
    QList<int> openIds() const { return m_list.ids(); }
    OpenDialogs *openDialogs() { return &m_list; }

    // From the view.
    Q_INVOKABLE void pressButton(int id, int index);
    Q_INVOKABLE void closeIconPressed(int id);
    // A tap outside or escape: closes with no result when the dialog allows it.
    Q_INVOKABLE void dismissRequested(int id, bool escape);
    Q_INVOKABLE void toggleDoNotShowAgain(int id);
    // A dialog's own content closes it with its result; nothing for a dialog
    // without content of its own.
    Q_INVOKABLE void closeFromContent(int id, const QVariant &result);
    // Presses the button of the topmost dialog with that text; false when none.
    bool answer(const QString &buttonText);

Q_SIGNALS:
    void dialogsChanged();
    void closed(int id, const QVariant &result);

private:
    struct Entry {
        QString kind;
        QVariantMap view;
        QList<DialogButton> buttons; // in the order the view shows them
        bool closeIcon = false;
        bool barrierDismissible = true;
        bool escapeCloses = true;
        bool doNotShowAgain = false;
        bool ownContent = false;
        std::function<void(bool)> onDoNotShowAgainChanged;
    };
    int add(Entry entry);

    const LocalisationController &m_l10n;
    const ConfigValues &m_config;
    QHash<int, Entry> m_open;
    OpenDialogs m_list; // the order they show in
    QHash<int, QVariant> m_results; // results of closed dialogs
    QHash<int, std::vector<std::coroutine_handle<>>> m_waiters;
    // Waiters of closed dialogs, resumed from the event loop.
    std::vector<std::coroutine_handle<>> m_due;
    void resumeDue();
    bool m_cancelled = false;
    friend struct DialogResultAwaiter;
    int m_next = 0;
};

} // namespace vesk
