// The start-up reference: the least a QML desktop client with a tray does.
// One page of Quick Controls (a picture, a label, a busy indicator and a
// button), compiled ahead of time like the client's views, under a
// QApplication; prints "first-frame" once its first frame has been drawn.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/BenchPage/quickpage/ReferencePage.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "the reference page did not load\n");
        return 1;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        std::printf("first-frame\n");
        std::fflush(stdout);
        QTimer::singleShot(200, qApp, &QCoreApplication::quit);
    }, Qt::SingleShotConnection);
    return app.exec();
}
