#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace vesk {

// The preferences store: QSettings (INI under the XDG config folder) read
// into an in-memory cache when the store is created or reloaded. Reads come
// from the cache; writes go to the cache at once and to the file on the
// preference writer's thread, in the order they were made. Keys are stored
// as they are named.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The registry's factory: the application's own store, loaded.
    static QCoro::Task<std::shared_ptr<Preferences>> create();
    // iniPath empty: the application's store; otherwise that INI file (tests).
    explicit Preferences(const QString &iniPath = {});
    ~Preferences() override;

    // Reads every value from the platform again and replaces the cache, so
    // values written by another run become visible.
    QCoro::Task<> reload();

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // The keys of the cache.
    QStringList keys() const { return m_cache.keys(); }

    // Typed reads of values that went through the INI text form.
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QStringList> stringListValue(const QString &key) const;

private:
    // A change made while a reload was on its way: applied again over what
    // the reload read, which was read before it was written.
    struct Change {
        QString key;
        std::optional<QVariant> value; // none: removed
    };
    void change(const QString &key, std::optional<QVariant> value);

    std::shared_ptr<class PreferenceWriter> m_writer;
    // Used on the writer's thread only; goes there with the store.
    std::shared_ptr<QSettings> m_settings;
    QVariantMap m_cache;
    std::vector<Change> m_changesDuringReload;
    int m_reloads = 0;
};

} // namespace vesk
