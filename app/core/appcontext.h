/*
 * Keeps one shared set of identity values, read by copy through instance(). The setters store what
 * they are given without a check or a lock, so use from several threads needs its own
 * synchronisation.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace vesk {

// Process-wide identity values.
class AppContext {
public:
    static AppContext &instance();

    QString app() const { return m_app; }
    void setApp(const QString &app) { m_app = app; }
    QString clipboardSource() const { return m_clipboardSource; }
    QVariantMap clipboardData() const { return m_clipboardData; }
    void setClipboardData(const QVariantMap &data) { m_clipboardData = data; }
    void setClipboardSource(const QString &source) { m_clipboardSource = source; }
    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString &id) { m_deviceId = id; }

private:
    QString m_app = QStringLiteral("vesk");
    // The brand asset lookup in startupdeps.cpp falls back to the same word; change both together.
    QString m_clipboardSource = QStringLiteral("marvet");
    QVariantMap m_clipboardData;
    QString m_deviceId;
};

QCoro::Task<> readClipboardLaunchParameters();
void applyClipboardSource();
QCoro::Task<> initAppContext();

} // namespace vesk
