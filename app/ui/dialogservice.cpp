/*
 * Keeps the open dialogs, describes them to the view as variant maps, and hands their results to
 * coroutines. Both open overloads turn a description into an Entry and pass it to add, which gives
 * it an id and lists it. The view's calls come back with that id, are checked against the entry,
 * and end in close, which stores the result and queues the waiters for the event loop. cancelAll
 * instead ends every wait with WaitCancelled. The waiter lists are plain members with no locking,
 * so everything has to run on the service's own thread.
 */
#include "app/ui/dialogservice.h"

#include "app/foundation/localisationcontroller.h"
#include "app/foundation/waitcancelled.h"
#include "app/ui/htmlsanitiser.h"
#include "app/ui/noticehtml.h"
#include "app/ui/theme.h"

#include <QMetaObject>

namespace vesk {

namespace {
QVariantMap iconMap(const DialogIcon &icon) {
    switch (icon.kind) {
    case DialogIcon::Kind::None: return {{QStringLiteral("kind"), QStringLiteral("none")}};
    case DialogIcon::Kind::Glyph:
        return {{QStringLiteral("kind"), QStringLiteral("glyph")}, {QStringLiteral("codePoint"), icon.codePoint},
                {QStringLiteral("size"), icon.size}, {QStringLiteral("color"), icon.color}};
    case DialogIcon::Kind::Image:
        // The resource path is given without a leading slash: "assets/images/icons/error.png"
        // becomes "qrc:/assets/images/icons/error.png".
        return {{QStringLiteral("kind"), QStringLiteral("image")}, {QStringLiteral("source"), QStringLiteral("qrc:/") + icon.image},
                {QStringLiteral("tint"), icon.color}, {QStringLiteral("size"), icon.size}};
    case DialogIcon::Kind::Progress:
        return {{QStringLiteral("kind"), QStringLiteral("progress")}, {QStringLiteral("stroke"), icon.strokeWidth}};
    }
    return {};
}

// The view gets the texts only. Results stay in the entry, and a press comes back as an index, so
// the order here must match Entry::buttons.
QVariantList buttonList(const QList<DialogButton> &buttons) {
    QVariantList out;
    for (const auto &b : buttons) out << QVariantMap{{QStringLiteral("text"), safeDisplayText(b.text)}};
    return out;
}

// A dialog message as the view shows it: HTML, shown by the notice view
// (which sanitises it) in the dialog's message style, when the configured
// pattern says so; else plain text.
QVariantMap messageView(const ConfigValues &config, const QString &text, const QColor &color) {
    if (!isHtml(config, text)) return {{QStringLiteral("text"), text}, {QStringLiteral("html"), false}};
    // The colour is written into the style as #rrggbb, so a black message gives "color: #000000".
    const QVariantMap body{{QStringLiteral("body"),
                            QStringLiteral("font-size: 16px; line-height: 138%; margin: 0px; color: %1;").arg(color.name())}};
    return {{QStringLiteral("text"), text}, {QStringLiteral("html"), true}, {QStringLiteral("style"), body}};
}
} // namespace

// Suspends a coroutine until its dialog closes. A dialog that is already closed, or a cancelled
// service, is ready at once and never suspends.
struct DialogResultAwaiter {
    DialogService *service;
    int id;
    bool await_ready() const { return service->m_cancelled || !service->isOpen(id); }
    void await_suspend(std::coroutine_handle<> h) { service->m_waiters[id].push_back(h); }
    QVariant await_resume() const {
        if (service->m_cancelled) throw WaitCancelled{};
        // Looked up by id, not handed over by close, so several waiters of one dialog all get the
        // same result. An id that was never opened gives an invalid QVariant.
        return service->m_results.value(id);
    }
};

bool DialogHandle::isOpen() const { return m_service && m_service->isOpen(m_id); }

void DialogHandle::close(const QVariant &result) const {
    if (m_service) m_service->close(m_id, result);
}

// A default handle, or one whose service is gone, yields an invalid result at once. The id is read
// before the wait suspends and the service pointer is a local copy, so awaiting the result of a
// temporary handle works.
QCoro::Task<QVariant> DialogHandle::result() const {
    QPointer<DialogService> service = m_service;
    if (!service) co_return QVariant();
    co_return co_await service->waitFor(m_id);
}

// Both references are kept, not copied, so the localisation and the configuration must outlive the
// service.
DialogService::DialogService(const LocalisationController &l10n, const ConfigValues &config, QObject *parent)
    : QObject(parent), m_l10n(l10n), m_config(config) {}

// Normally its owner cancelled already, while the services the waiting work
// uses still lived; this only ends what was left.
DialogService::~DialogService() { cancelAll(); }

int DialogService::add(Entry entry) {
    // Ids start at 1 and are not reused, so the 0 of a default handle matches no dialog and a
    // stale id cannot reach a newer one.
    const int id = ++m_next;
    entry.view.insert(QStringLiteral("id"), id);
    entry.view.insert(QStringLiteral("kind"), entry.kind);
    entry.view.insert(QStringLiteral("buttons"), buttonList(entry.buttons));
    entry.view.insert(QStringLiteral("closeIcon"), entry.closeIcon);
    entry.view.insert(QStringLiteral("modal"), !entry.barrierDismissible);
    if (entry.ownContent) {
        QVariantMap properties = entry.view.value(QStringLiteral("contentProperties")).toMap();
        // The content page needs this id to call closeFromContent; it replaces a property of the
        // same name given by the caller.
        properties.insert(QStringLiteral("dialogId"), id);
        entry.view.insert(QStringLiteral("contentProperties"), properties);
    }
    // Copied before the entry is moved into m_open, because the list needs the view as well.
    const QVariantMap view = entry.view;
    m_open.insert(id, std::move(entry));
    m_list.append(id, view);
    emit dialogsChanged();
    return id;
}

DialogHandle DialogService::open(const AppDialog &d) {
    Entry e;
    e.kind = QStringLiteral("app");
    const bool transparent = d.transparentBackground();
    const QColor messageColor = transparent ? QColor(Qt::white) : QColor(Qt::black);
    QVariantList messages;
    for (const QString &m : d.messageList()) messages << messageView(m_config, m, messageColor);
    e.view = {{QStringLiteral("title"), safeDisplayText(d.title.value_or(QString()))},
              {QStringLiteral("titleColor"), d.titleColor.value_or(QColor::fromRgba(Theme::kBrand))},
              {QStringLiteral("icon"), iconMap(d.icon)},
              {QStringLiteral("messages"), messages},
              {QStringLiteral("alignStart"), d.messageAlign == AppDialog::Align::Start},
              {QStringLiteral("transparent"), transparent},
              {QStringLiteral("messageColor"), messageColor},
              {QStringLiteral("contentSource"), d.contentSource.value_or(QString())},
              {QStringLiteral("contentProperties"), d.contentProperties},
              {QStringLiteral("dismissFullWidth"), d.dismissFullWidth},
              {QStringLiteral("hasDismiss"), !d.hideDismissButton && !d.contentSource},
              {QStringLiteral("hasExtra"), d.extraButton.has_value() && !d.contentSource},
              {QStringLiteral("hasDoNotShowAgain"), d.hasDoNotShowAgainRow() && !d.contentSource},
              {QStringLiteral("doNotShowAgainLabel"), safeDisplayText(d.doNotShowAgainLabel.value_or(QString()))},
              {QStringLiteral("doNotShowAgain"), d.doNotShowAgainValue.value_or(false)},
              {QStringLiteral("extraFullWidth"), d.extraButton && d.extraButton->fullWidth}};
    if (d.barrierColor) e.view.insert(QStringLiteral("barrierColor"), *d.barrierColor);
    e.ownContent = d.contentSource.has_value();
    // The dismiss button, when present, is index 0 and the extra one index 1; with the dismiss
    // button hidden the extra one moves to index 0.
    if (!d.hideDismissButton && !d.contentSource) e.buttons << DialogButton{d.dismissText.value_or(m_l10n.translate(QStringLiteral("popup_dismiss"))), true};
    if (d.extraButton && !d.contentSource) e.buttons << *d.extraButton;
    e.closeIcon = d.showCloseIcon;
    e.barrierDismissible = d.barrierDismissible;
    e.escapeCloses = d.escapeCloses;
    e.doNotShowAgain = d.doNotShowAgainValue.value_or(false);
    if (d.hasDoNotShowAgainRow()) e.onDoNotShowAgainChanged = d.onDoNotShowAgainChanged;
    return DialogHandle(this, add(std::move(e)));
}

DialogHandle DialogService::open(const ConfirmDialog &d) {
    Entry e;
    e.kind = QStringLiteral("confirm");
    QVariantList messages;
    for (const QString &m : d.content) messages << QVariantMap{{QStringLiteral("text"), safeDisplayText(m)}, {QStringLiteral("html"), false}};
    e.view = {{QStringLiteral("title"), safeDisplayText(d.title)},
              {QStringLiteral("messages"), messages},
              {QStringLiteral("contentSource"), d.contentSource.value_or(QString())},
              {QStringLiteral("contentProperties"), d.contentProperties},
              {QStringLiteral("confirmColor"), d.confirmColor.value_or(QColor(Qt::black))}};
    e.buttons << DialogButton{d.confirmLabel.value_or(m_l10n.translate(QStringLiteral("confirm"))), true};
    // Cancel yields an invalid result, the same as a tap outside or escape, so callers need only
    // test for true.
    if (d.showCancel) e.buttons << DialogButton{d.cancelLabel.value_or(m_l10n.translate(QStringLiteral("cancel"))), QVariant()};
    e.barrierDismissible = d.barrierDismissible;
    e.escapeCloses = d.escapeCloses;
    return DialogHandle(this, add(std::move(e)));
}

// The description is read before the first suspension only, so the caller's object need not live
// until the dialog closes.
QCoro::Task<QVariant> DialogService::show(const AppDialog &dialog) {
    const DialogHandle handle = open(dialog);
    co_return co_await waitFor(handle.id());
}

QCoro::Task<QVariant> DialogService::show(const ConfirmDialog &dialog) {
    const DialogHandle handle = open(dialog);
    co_return co_await waitFor(handle.id());
}

void DialogService::close(int id, const QVariant &resultIn) {
    // The result may live in the entry that is about to go (a button's).
    const QVariant result = resultIn;
    // The first close wins: a second one, or an unknown id, changes no result and emits nothing.
    if (!m_open.remove(id)) return;
    m_list.remove(id);
    // Results stay for the life of the service, so a wait that starts after the close still gets
    // its value.
    m_results.insert(id, result);
    // Waiters resume from the event loop, never inside the caller's close.
    const bool queued = !m_due.empty();
    for (std::coroutine_handle<> h : m_waiters.take(id)) m_due.push_back(h);
    // One posted call serves all closes made before it runs. If two dialogs close in the same
    // turn, the second finds m_due filled, posts nothing, and its waiters resume along with the
    // first's.
    if (!queued && !m_due.empty()) QMetaObject::invokeMethod(this, &DialogService::resumeDue, Qt::QueuedConnection);
    emit dialogsChanged();
    emit closed(id, result);
}

void DialogService::resumeDue() {
    // A resumed waiter may close another dialog: that one is queued anew.
    for (std::coroutine_handle<> h : std::exchange(m_due, {})) h.resume();
}

void DialogService::cancelAll() {
    // Set before any waiter resumes: await_resume checks it to throw, and await_ready checks it so
    // that unwinding work cannot suspend again.
    m_cancelled = true;
    const bool wasOpen = !m_open.isEmpty();
    for (int id : m_list.ids()) m_list.remove(id);
    m_open.clear();
    // Waiters of dialogs already closed end too: the event loop that would
    // resume them with their result is not run again. Unwinding may await
    // nothing more here (every wait is ready now), so this ends.
    std::vector<std::coroutine_handle<>> waiting = std::exchange(m_due, {});
    for (auto &handles : m_waiters) waiting.insert(waiting.end(), handles.begin(), handles.end());
    // Handles are gathered in a local list and the members emptied first, since resumed work may
    // call back into the service. No closed signal is sent for these dialogs.
    m_waiters.clear();
    for (std::coroutine_handle<> h : waiting) h.resume();
    if (wasOpen) emit dialogsChanged();
}

QCoro::Task<QVariant> DialogService::waitFor(int id) { co_return co_await DialogResultAwaiter{this, id}; }

QVariantList DialogService::dialogs() const {
    QVariantList out;
    for (int id : m_list.ids()) out << m_open.value(id).view;
    return out;
}

void DialogService::pressButton(int id, int index) {
    auto it = m_open.constFind(id);
    // The index comes from the view, so a press that arrives after the dialog closed, or is out of
    // range, is ignored.
    if (it == m_open.constEnd() || index < 0 || index >= it->buttons.size()) return;
    close(id, it->buttons.at(index).result);
}

void DialogService::closeIconPressed(int id) {
    auto it = m_open.constFind(id);
    if (it != m_open.constEnd() && it->closeIcon) close(id);
}

void DialogService::dismissRequested(int id, bool escape) {
    auto it = m_open.constFind(id);
    if (it == m_open.constEnd()) return;
    // Escape and the tap outside have separate flags, so a dialog may allow one and refuse the
    // other.
    if (escape ? it->escapeCloses : it->barrierDismissible) close(id);
}

void DialogService::toggleDoNotShowAgain(int id) {
    auto it = m_open.find(id);
    if (it == m_open.end() || !it->onDoNotShowAgainChanged) return;
    it->doNotShowAgain = !it->doNotShowAgain;
    // The stored view is updated too, so a later read of dialogs() shows the current state of the
    // box.
    it->view.insert(QStringLiteral("doNotShowAgain"), it->doNotShowAgain);
    const bool value = it->doNotShowAgain;
    // The callback is copied because it may close this very dialog, which would destroy the stored
    // function while it runs.
    auto callback = it->onDoNotShowAgainChanged;
    callback(value); // the view keeps its own box state; no rebuild

}

void DialogService::closeFromContent(int id, const QVariant &result) {
    auto it = m_open.constFind(id);
    // Only dialogs opened with ownContent set accept this, so a page cannot close an ordinary
    // dialog by passing its id.
    if (it != m_open.constEnd() && it->ownContent) close(id, result);
}

bool DialogService::answer(const QString &buttonText) {
    const QList<int> order = m_list.ids();
    // Walks from the topmost dialog down, but each path through the body returns, so only the last
    // id is looked at.
    for (auto idIt = order.crbegin(); idIt != order.crend(); ++idIt) {
        const Entry &e = m_open[*idIt];
        for (int i = 0; i < e.buttons.size(); ++i) {
            // Compared with the button's original text, not the sanitised one sent to the view.
            if (e.buttons.at(i).text == buttonText) {
                pressButton(*idIt, i);
                return true;
            }
        }
        // Tried after the buttons, so a button whose text is "close" takes precedence over the
        // icon and yields its own result.
        if (e.closeIcon && buttonText == QLatin1String("close")) {
            close(*idIt);
            return true;
        }
        return false; // only the topmost dialog can be answered
    }
    return false;
}

} // namespace vesk
