#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariant>
#include <memory>

namespace vesk {

// The preferences store: the platform's user defaults with an in-memory cache.
class Preferences : public QObject {
    Q_OBJECT
public:
    static QCoro::Task<std::shared_ptr<Preferences>> create();

    QCoro::Task<> reload();
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

private:
    QVariantMap m_cache;
};

} // namespace vesk
