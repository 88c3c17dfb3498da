/*
 * Turns a host name into numeric address text by joining Qt's callback lookup to a coroutine; text
 * that is already an address is answered without a lookup.
 */
#include "app/tunnel/hostresolve.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QHostInfo>

#include <memory>

namespace vesk {

namespace {
class HostLookup : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QHostInfo info;
Q_SIGNALS:
    void finished();
};
} // namespace

QCoro::Task<std::optional<QString>> resolveHostAddress(QString name) {
    if (name.isEmpty()) co_return std::nullopt;
    QHostAddress literal;
    if (literal.setAddress(name)) co_return literal.toString();

    auto lookup = std::make_shared<HostLookup>();
    // The coroutine frame owns the lookup object, so a callback that outlives the task finds
    // nothing and returns.
    QHostInfo::lookupHost(name, lookup.get(), [weak = std::weak_ptr<HostLookup>(lookup)](const QHostInfo &info) {
        if (auto l = weak.lock()) {
            l->info = info;
            l->done = true;
            emit l->finished();
        }
    });
    // A signal emitted before the wait began would be missed, hence the flag.
    if (!lookup->done) co_await qCoro(lookup.get(), &HostLookup::finished);
    if (lookup->info.error() != QHostInfo::NoError || lookup->info.addresses().isEmpty()) co_return std::nullopt;
    co_return lookup->info.addresses().first().toString();
}

} // namespace vesk

#include "hostresolve.moc"
