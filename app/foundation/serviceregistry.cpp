/*
 * Maps each service type to one shared instance and lets coroutines wait for instances that are
 * still being made. The registration templates claim an entry through entryFor and hand their
 * factory to runAsync, which records the result or the failure and emits entryReady. Waiters in
 * waitReady and allReady then look at the entries again.
 */
#include "app/foundation/serviceregistry.h"

#include <QCoro/QCoroSignal>
#include <stdexcept>

namespace vesk {

ServiceRegistry &ServiceRegistry::instance() {
    static ServiceRegistry registry;
    return registry;
}

// A reused entry keeps its name, its place in the order and its generation; the caller resets
// ready and instance.
ServiceRegistry::Entry &ServiceRegistry::entryFor(std::type_index type, const QString &name) {
    auto it = m_entries.find(type);
    if (it != m_entries.end()) {
        if (!m_allowReassignment)
            throw std::logic_error("service registered twice: " + name.toStdString());
        it->second.failed = false;
        it->second.failure.clear();
        return it->second;
    }
    m_order << name;
    Entry &e = m_entries[type];
    e.name = name;
    return e;
}

void ServiceRegistry::runAsync(std::type_index type, quint64 generation,
                               std::function<QCoro::Task<std::shared_ptr<void>>()> body) {
    // The state goes in as parameters, which the coroutine frame keeps; captures would die with
    // this temporary lambda at the end of the statement.
    [](ServiceRegistry *self, std::type_index type, quint64 generation,
       std::function<QCoro::Task<std::shared_ptr<void>>()> body) -> QCoro::Task<> {
        std::shared_ptr<void> made;
        QString failure;
        try {
            made = co_await body();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        auto it = self->m_entries.find(type);
        // If registerAsync runs twice for a type, the generations are 1 and 2; the first factory,
        // ending late, compares 1 with 2 and its result is dropped.
        if (it == self->m_entries.end() || it->second.generation != generation) co_return; // replaced meanwhile
        if (failure.isEmpty() && made) {
            it->second.instance = std::move(made);
            it->second.ready = true;
            emit self->entryReady();
        } else {
            it->second.failed = true;
            it->second.failure = failure.isEmpty() ? QStringLiteral("factory gave no instance") : failure;
            emit self->entryFailed(it->second.name, it->second.failure);
            emit self->entryReady(); // wakes waiters so they see the failure
        }
    }(this, type, generation, std::move(body));
}

QCoro::Task<> ServiceRegistry::waitReady(std::type_index type) {
    for (;;) {
        auto it = m_entries.find(type);
        if (it != m_entries.end()) {
            if (it->second.ready) co_return;
            if (it->second.failed)
                throw std::runtime_error(("service " + it->second.name + " failed: " + it->second.failure).toStdString());
        }
        // The signal names no type, so any entry can wake this wait and the loop checks again. A
        // type not registered yet is waited for as well.
        co_await qCoro(this, &ServiceRegistry::entryReady);
    }
}

QCoro::Task<> ServiceRegistry::allReady() {
    for (;;) {
        bool all = true;
        for (const auto &[type, e] : m_entries) {
            // One failure ends the wait even while other entries are still pending.
            if (e.failed) throw std::runtime_error(("service " + e.name + " failed: " + e.failure).toStdString());
            if (!e.ready) all = false;
        }
        if (all) co_return;
        co_await qCoro(this, &ServiceRegistry::entryReady);
    }
}

void ServiceRegistry::clear() {
    m_entries.clear();
    m_order.clear();
    m_allowReassignment = false;
}

} // namespace vesk
