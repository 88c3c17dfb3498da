#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <QQuickView>

namespace vesk {

// The one application window: a Qt Quick view of fixed size.
class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowManager() override;

    static constexpr QSize kWindowSize{420, 720};

    QCoro::Task<> ensureInitialized();
    QCoro::Task<> setFixedBounds();
    void setSizeLimits();
    void setTitle(const QString &title);

    void show();
    void hide();
    bool isVisible() const;

    QQuickView *view() const { return m_view; }
    QQmlEngine *engine() const;

Q_SIGNALS:
    void visibilityChanged(bool visible);

private:
    QPointer<QQuickView> m_view;
};

} // namespace vesk
