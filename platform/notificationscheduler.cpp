/*
 * Holds the pending notifications in a map by id, each with its own single-shot timer, and mirrors
 * that map in a JSON file. restore() and schedule() both go through arm(), which starts the timer;
 * a timeout either begins the next leg of a long wait or calls fire(), which removes the entry,
 * saves, and hands the notification to the notifier. save() writes whatever the map holds, so each
 * change to the map has to come before it.
 */
#include "platform/notificationscheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

namespace vesk {

namespace {
// Longer waits are covered in steps, each set anew from the clock (a timer
// counts at most about 24 days, and a wait of weeks should follow the clock).
constexpr qint64 kLongestTimerMs = 24LL * 60 * 60 * 1000;

// The moment is stored as milliseconds since the epoch, without a time zone; fromJson() reads it
// back as UTC, the form arm() keeps. JSON numbers are doubles, which hold present-day values
// (about 1.7e12) exactly.
QJsonObject toJson(const PendingNotification &n) {
    return QJsonObject{{QStringLiteral("id"), n.id},
                       {QStringLiteral("title"), n.title},
                       {QStringLiteral("body"), n.body},
                       {QStringLiteral("payload"), n.payload},
                       {QStringLiteral("fireAt"), double(n.fireAt.toMSecsSinceEpoch())},
                       {QStringLiteral("showIfMissed"), n.showIfMissed}};
}

// A whole number that fits the type, or nothing.
std::optional<qint64> wholeNumber(const QJsonValue &v, qint64 min, qint64 max) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (d != double(qint64(d)) || d < double(min) || d > double(max)) return std::nullopt;
    return qint64(d);
}

std::optional<PendingNotification> fromJson(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = wholeNumber(o.value(QStringLiteral("id")), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // Within the range that a double holds exactly.
    const auto fireAt = wholeNumber(o.value(QStringLiteral("fireAt")), -(1LL << 53), 1LL << 53);
    if (!id || !fireAt) return std::nullopt;
    // A missing or non-string text rejects the whole entry, whereas a missing showIfMissed below
    // just reads as false.
    for (const char *text : {"title", "body", "payload"})
        if (!o.value(QLatin1String(text)).isString()) return std::nullopt;
    PendingNotification n;
    n.id = int(*id);
    n.title = o.value(QStringLiteral("title")).toString();
    n.body = o.value(QStringLiteral("body")).toString();
    n.payload = o.value(QStringLiteral("payload")).toString();
    n.fireAt = QDateTime::fromMSecsSinceEpoch(*fireAt, Qt::UTC);
    n.showIfMissed = o.value(QStringLiteral("showIfMissed")).toBool(false);
    return n;
}

void byMoment(QList<PendingNotification> &list) {
    // The id breaks ties, so notifications due at the same moment have a fixed order. Entries of a
    // saved file that share both keep their file order, and the last one wins in arm().
    std::stable_sort(list.begin(), list.end(), [](const PendingNotification &a, const PendingNotification &b) {
        if (a.fireAt != b.fireAt) return a.fireAt < b.fireAt;
        return a.id < b.id;
    });
}
} // namespace

// The deletion is deferred, so the timer is stopped and disconnected first: no timeout can reach
// the scheduler for an entry that is already gone.
void NotificationScheduler::TimerDeleter::operator()(QTimer *timer) const {
    timer->stop();
    timer->disconnect();
    timer->deleteLater();
}

NotificationScheduler::NotificationScheduler(LocalNotifier &notifier, QString stateFile, Clock clock, QObject *parent)
    : QObject(parent), m_notifier(notifier), m_stateFile(std::move(stateFile)), m_clock(std::move(clock)) {
    // Has to precede restore(), which reads the clock. Overdue notifications get a timer of 0 ms
    // there instead of being shown inside the constructor, which leaves the owner time to connect
    // to fired().
    if (!m_clock) m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    restore();
}

NotificationScheduler::~NotificationScheduler() = default;

void NotificationScheduler::restore() {
    QFile f(m_stateFile);
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
        m_restoreOutcome = FileOutcome::failed(QStringLiteral("saved notifications unreadable: ") + f.errorString());
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        m_restoreOutcome = FileOutcome::failed(QStringLiteral("saved notifications damaged"));
        return;
    }
    const QJsonArray saved = doc.array();
    QList<PendingNotification> list;
    for (const QJsonValue &value : saved)
        if (auto n = fromJson(value)) list << *n;
    byMoment(list);

    const QDateTime now = m_clock();
    for (const PendingNotification &n : std::as_const(list))
        if (n.fireAt > now || n.showIfMissed) arm(n);
    // The counts differ when an entry was unreadable, was missed and dropped, or shared an id with
    // another. With three saved and one dropped, 2 is not 3 and the file is rewritten; otherwise
    // it already matches the map.
    if (qsizetype(m_armed.size()) != saved.size()) {
        const FileOutcome saving = save();
        if (!saving.ok()) m_restoreOutcome = saving;
    }
    if (m_restoreOutcome.ok()) m_restoreOutcome = FileOutcome::written(m_stateFile);
}

void NotificationScheduler::arm(const PendingNotification &notification) {
    // Drops an earlier timer of the same id. The argument must not refer to an entry of m_armed,
    // because it is read after this erase.
    m_armed.erase(notification.id);
    Armed &armed = m_armed[notification.id];
    armed.notification = notification;
    armed.notification.fireAt = notification.fireAt.toUTC();
    armed.timer.reset(new QTimer);
    armed.timer->setSingleShot(true);
    // A coarse timer, the default, may be off by 5 per cent, which is 72 minutes on a 24-hour leg.
    armed.timer->setTimerType(Qt::PreciseTimer);
    const int id = notification.id;
    connect(armed.timer.get(), &QTimer::timeout, this, [this, id] { onTimeout(id); });
    startTimer(armed);
}

void NotificationScheduler::startTimer(Armed &armed) {
    // A moment already past gives a negative difference, raised to 0 so that the timer fires on
    // the next turn of the event loop. A wait of 30 hours runs as a partial leg of 24 hours, after
    // which onTimeout() comes back here for the remaining 6.
    const qint64 wait = std::max<qint64>(0, m_clock().msecsTo(armed.notification.fireAt));
    armed.partial = wait > kLongestTimerMs;
    armed.timer->start(int(std::min(wait, kLongestTimerMs)));
}

void NotificationScheduler::onTimeout(int id) {
    const auto it = m_armed.find(id);
    if (it == m_armed.end()) return;
    if (it->second.partial) {
        startTimer(it->second);
        return;
    }
    fire(id);
}

void NotificationScheduler::fire(int id) {
    const auto it = m_armed.find(id);
    if (it == m_armed.end()) return;
    // Copied because the erase destroys the entry, while the notifier call still needs its texts.
    const PendingNotification n = it->second.notification;
    m_armed.erase(it);
    // Off the saved list before it is shown, so that no later process shows
    // it a second time. A failed save only risks that repeat.
    save();
    // The values are parameters, not captures: a coroutine copies its parameters into its frame,
    // whereas captures would die with this temporary lambda at its first suspension. The scheduler
    // may be destroyed while show() is pending, hence the QPointer.
    [](QPointer<NotificationScheduler> self, LocalNotifier *notifier, PendingNotification n) -> QCoro::Task<> {
        bool shown = false;
        try {
            shown = co_await notifier->show(n.id, n.title, n.body, n.payload);
        } catch (...) {
            shown = false; // reported through fired() below
        }
        if (self) emit self->fired(n.id, shown);
    }(QPointer<NotificationScheduler>(this), &m_notifier, n);
}

FileOutcome NotificationScheduler::schedule(const PendingNotification &notification) {
    // Refused before anything changes, so an earlier notification with this id stays armed.
    if (!notification.fireAt.isValid()) return FileOutcome::failed(QStringLiteral("notification without a moment"));
    arm(notification);
    return save();
}

FileOutcome NotificationScheduler::cancel(int id) {
    m_armed.erase(id);
    m_notifier.cancel(id);
    return save();
}

FileOutcome NotificationScheduler::cancelAll() {
    m_armed.clear();
    m_notifier.cancelAll();
    return save();
}

void NotificationScheduler::resume() {
    const QList<PendingNotification> list = pending();
    // Restarting a timer replaces its running wait. Nothing is shown within this loop, so the map
    // keeps its entries and at() finds each id.
    for (const PendingNotification &n : list) startTimer(m_armed.at(n.id));
}

QList<PendingNotification> NotificationScheduler::pending() const {
    QList<PendingNotification> list;
    for (const auto &[id, armed] : m_armed) list << armed.notification;
    byMoment(list);
    return list;
}

FileOutcome NotificationScheduler::save() const {
    QJsonArray list;
    for (const PendingNotification &n : pending()) list.append(toJson(n));
    const QString folder = QFileInfo(m_stateFile).absolutePath();
    if (!QDir().mkpath(folder)) return FileOutcome::failed(QStringLiteral("cannot create the folder of the saved notifications"));
    // Writes go to a temporary file that commit() renames over the old one, so a failure leaves
    // the previous list in place. commit() also reports an earlier write error, which is why the
    // result of write() is not checked.
    QSaveFile f(m_stateFile);
    if (!f.open(QIODevice::WriteOnly)) return FileOutcome::failed(QStringLiteral("cannot save the notifications: ") + f.errorString());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    if (!f.commit()) return FileOutcome::failed(QStringLiteral("cannot save the notifications: ") + f.errorString());
    return FileOutcome::written(m_stateFile);
}

} // namespace vesk
