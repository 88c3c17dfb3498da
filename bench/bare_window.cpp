// The baseline for start-up and memory: a bare 420x720 Qt Quick window that
// prints when its first frame has been drawn.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(420, 720);
    window.setColor(Qt::white);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [] {
        std::printf("first-frame\n");
        std::fflush(stdout);
        QTimer::singleShot(200, qApp, &QCoreApplication::quit);
    }, Qt::SingleShotConnection);
    window.show();
    return app.exec();
}
