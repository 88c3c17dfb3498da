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
    // Deletes the window with its views and their engine now.
    void destroyView();
    QQmlEngine *engine() const;

    // Ends once the window has drawn its first frame, or at once when none is
    // coming (no window, or a hidden one).
    QCoro::Task<> firstFrameDrawn();

Q_SIGNALS:
    void visibilityChanged(bool visible);
    // The first frame was drawn, or the window was hidden before it drew one.
    void firstFrameSettled();

private:
    void settleFirstFrame();

    QPointer<QQuickView> m_view;
    bool m_firstFrameSettled = false;
};

} // namespace vesk
