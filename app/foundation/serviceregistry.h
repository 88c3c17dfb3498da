#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace vesk {

// The process-wide service locator. Entries are kept in registration order;
// an asynchronous entry becomes ready when its factory completes. Registering
// a type again replaces its entry when reassignment is allowed.
class ServiceRegistry : public QObject {
    Q_OBJECT
public:
    static ServiceRegistry &instance();

    void setAllowReassignment(bool allow) { m_allowReassignment = allow; }

    template <class T> void registerInstance(const QString &name, std::shared_ptr<T> service) {
        Entry &e = entryFor(typeid(T), name);
        e.instance = std::static_pointer_cast<void>(std::move(service));
        e.ready = true;
        emit entryReady();
    }

    // The factory runs at once; the entry is ready when it completes.
    template <class T> void registerAsync(const QString &name, std::function<QCoro::Task<std::shared_ptr<T>>()> factory) {
        Entry &e = entryFor(typeid(T), name);
        e.ready = false;
        e.instance.reset();
        const quint64 generation = ++e.generation;
        runAsync(typeid(T), generation, [factory]() -> QCoro::Task<std::shared_ptr<void>> {
            co_return std::static_pointer_cast<void>(co_await factory());
        });
    }

    // The factory runs once the entry of Dep is ready.
    template <class T, class Dep> void registerDependent(const QString &name, std::function<std::shared_ptr<T>()> factory) {
        Entry &e = entryFor(typeid(T), name);
        e.ready = false;
        e.instance.reset();
        const quint64 generation = ++e.generation;
        runAsync(typeid(T), generation, [this, factory]() -> QCoro::Task<std::shared_ptr<void>> {
            co_await waitReady(typeid(Dep));
            co_return std::static_pointer_cast<void>(factory());
        });
    }

    template <class T> bool has() const { return m_entries.count(typeid(T)) > 0; }
    template <class T> bool isReady() const {
        auto it = m_entries.find(typeid(T));
        return it != m_entries.end() && it->second.ready;
    }
    // The instance, or null while the entry is missing or not ready.
    template <class T> std::shared_ptr<T> get() const {
        auto it = m_entries.find(typeid(T));
        if (it == m_entries.end() || !it->second.ready) return nullptr;
        return std::static_pointer_cast<T>(it->second.instance);
    }
    template <class T> QCoro::Task<std::shared_ptr<T>> getAsync() {
        co_await waitReady(typeid(T));
        co_return get<T>();
    }

    QCoro::Task<> allReady();
    QStringList order() const { return m_order; }
    void clear();

Q_SIGNALS:
    void entryReady(); // also emitted after a failure, so waiters re-check
    void entryFailed(const QString &name, const QString &reason);

private:
    struct Entry {
        QString name;
        std::shared_ptr<void> instance;
        bool ready = false;
        bool failed = false;
        QString failure;
        quint64 generation = 0;
    };
    Entry &entryFor(std::type_index type, const QString &name);
    void runAsync(std::type_index type, quint64 generation, std::function<QCoro::Task<std::shared_ptr<void>>()> body);
    QCoro::Task<> waitReady(std::type_index type);

    std::map<std::type_index, Entry> m_entries;
    QStringList m_order;
    bool m_allowReassignment = false;
};

} // namespace vesk
