#pragma once
#include "platform/imagefiles.h"

namespace vesk {

// Image files on Linux. Saved images go to the downloads folder, or to the
// temporary folder when there is no downloads folder; images to share go to a
// share folder that only the user can enter (mode 0700), so that no other
// account can read them or put anything in their place.
class LinuxImageFiles : public ImageFiles {
public:
    LinuxImageFiles(); // the user's folders, see below
    LinuxImageFiles(QString downloadsFolder, QString tempFolder, QString shareFolder);

    QCoro::Task<FileOutcome> saveToDownloads(QImage image, QString fileName) override;
    QCoro::Task<FileOutcome> writeForSharing(QImage image, QString fileName) override;

    // The XDG downloads folder (may not exist).
    static QString systemDownloadsFolder();
    // "<application>-share" in the runtime folder, else "share" in the cache folder.
    static QString systemShareFolder();

private:
    QString m_downloadsFolder;
    QString m_tempFolder;
    QString m_shareFolder;
};

} // namespace vesk
