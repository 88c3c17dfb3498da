#pragma once
#include <QString>

namespace vesk {

// What became of a file the application asked to write: the file's path when
// it was written, else why not, in words the caller can show or log.
struct FileOutcome {
    QString path;
    QString error;

    bool ok() const { return error.isEmpty(); }
    static FileOutcome written(QString path) { return {std::move(path), QString()}; }
    static FileOutcome failed(QString why) { return {QString(), std::move(why)}; }
};

} // namespace vesk
