#pragma once
// What every fuzz target shares: the Qt application object its code expects,
// and the input as bytes or as text.
#include "app/foundation/ecmapattern.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace vesk::fuzz {

// Text documents need a GUI application; offscreen, so no display is needed.
// The application object is never destroyed: it would outlive Qt's own
// statics at exit. It stays reachable, so it is no leak.
inline void startApplication(bool gui) {
    static QCoreApplication *app = nullptr;
    if (app) return;
    usePatternInterpreter(); // as the application runs them
    // The code's warnings (a settings file's problems, say) are expected here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static int argc = 1;
    static char name[] = "vesk-fuzz";
    static char *argv[] = {name, nullptr};
    if (gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QGuiApplication(argc, argv);
    } else {
        app = new QCoreApplication(argc, argv);
    }
}

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

// The input cut at its first byte 0 into two parts (the second empty when none).
inline std::pair<QByteArray, QByteArray> split(const uint8_t *data, size_t size) {
    const QByteArray all = bytes(data, size);
    const qsizetype at = all.indexOf('\0');
    if (at < 0) return {all, {}};
    return {all.left(at), all.mid(at + 1)};
}

} // namespace vesk::fuzz
