#include "app/shell/windowmanager.h"

#include "app/foundation/signalwait.h"
#include "app/shell/devhooks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QWindow>

namespace vesk {

WindowManager::~WindowManager() { destroyView(); }

void WindowManager::destroyView() {
    if (!m_view) return;
    // The software scene graph of Qt 6.4 frees an image's texture only at
    // the sync of a later frame, and forgets the textures still waiting when
    // the window goes. So the scene lets go of its images first (with the
    // dialogs a closed list let go, which wait for an event loop that does
    // not run again), the image cache drops them, and one last frame (a
    // grab, which draws nothing anyone sees) frees their textures while the
    // window still renders.
    m_view->setSource(QUrl());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_view->releaseResources();
    if (m_view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) m_view->grabWindow();
    delete m_view.data();
}

QCoro::Task<> WindowManager::ensureInitialized() {
    if (m_view) co_return;
    // One look on every desktop: the platform styles differ in size and colour.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    m_view = new QQuickView();
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setColor(Qt::white);
    m_view->resize(kWindowSize);
    connect(m_view, &QWindow::visibleChanged, this, &WindowManager::visibilityChanged);
    // Queued: a threaded render loop swaps on its own thread.
    connect(m_view, &QQuickWindow::frameSwapped, this, &WindowManager::settleFirstFrame,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    connect(m_view, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) settleFirstFrame();
    });
    installDevHooks(m_view);
    co_return;
}

QCoro::Task<> WindowManager::setFixedBounds() {
    if (!m_view) throw std::runtime_error("window manager not initialised");
    m_view->resize(kWindowSize);
    co_return;
}

void WindowManager::setSizeLimits() {
    if (!m_view) return;
    m_view->setMinimumSize(kWindowSize);
    m_view->setMaximumSize(kWindowSize);
}

void WindowManager::setTitle(const QString &title) {
    if (m_view) m_view->setTitle(title);
}

void WindowManager::show() {
    if (!m_view) return;
    if (m_view->windowState() & Qt::WindowMinimized) m_view->setWindowState(Qt::WindowNoState);
    m_view->show();
    // Without a display there is no stacking to raise the window in (the
    // offscreen platform warns at the attempt).
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) m_view->raise();
    m_view->requestActivate();
}

void WindowManager::hide() {
    if (m_view) m_view->hide();
}

bool WindowManager::isVisible() const { return m_view && m_view->isVisible(); }

QCoro::Task<> WindowManager::firstFrameDrawn() {
    if (m_firstFrameSettled || !m_view || !m_view->isVisible()) co_return;
    co_await untilSignal(this, &WindowManager::firstFrameSettled);
}

void WindowManager::settleFirstFrame() {
    if (m_firstFrameSettled) return;
    m_firstFrameSettled = true;
    emit firstFrameSettled();
}

QQmlEngine *WindowManager::engine() const { return m_view ? m_view->engine() : nullptr; }

} // namespace vesk
