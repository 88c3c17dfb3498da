#pragma once
#include "platform/fileoutcome.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

namespace vesk {

// Images the application keeps for the user or hands on to share, written as
// PNG. File names are the application's own, never a path: a name that is
// not plain is refused.
class ImageFiles {
public:
    virtual ~ImageFiles() = default;
    // Into the user's downloads folder, replacing an earlier file of that name.
    virtual QCoro::Task<FileOutcome> saveToDownloads(QImage image, QString fileName) = 0;
    // Into a folder private to the user, as a new file, for ShareService::shareFile.
    virtual QCoro::Task<FileOutcome> writeForSharing(QImage image, QString fileName) = 0;

    // A plain PNG file name: letters, digits, "_" and "-" in dot-separated
    // words ending in ".png", at most 100 characters.
    static bool isPlainFileName(const QString &fileName);
};

} // namespace vesk
