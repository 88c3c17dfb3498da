/*
 * Writes images as PNG files, either to keep or to share. Both paths check the file name and
 * encode in memory before touching the disk. Saving then replaces the target as a whole on the
 * file worker, while sharing checks its private folder on each call and creates a fresh file there
 * on the calling thread. Failures come back as a FileOutcome with a reason.
 */
#include "platform/linuximagefiles.h"
#include "platform/fileworker.h"

#include <QCoro/QCoroFuture>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>
#include <unistd.h>

namespace vesk {

namespace {
// Encoding into memory first means that an image that cannot be encoded leaves an existing file
// untouched.
std::optional<QByteArray> encodePng(const QImage &image) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return bytes;
}

// Creates the folder when missing and makes sure it is the user's alone.
// Returns why not, or nothing when it is.
std::optional<QString> privateFolderProblem(const QString &folder) {
    if (folder.isEmpty()) return QStringLiteral("no folder to share from");
    // This must come before mkpath(), which is content with a link that leads to an existing
    // folder.
    if (QFileInfo(folder).isSymLink()) return QStringLiteral("the share folder is a link");
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create the share folder");
    // Looked up afresh after mkpath(), so that the type and owner tested are those of the folder
    // now in place, whether new or old.
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid()) return QStringLiteral("the share folder is not the user's own");
    // Set on each call: a new folder gets its mode from the umask, and an old one may have been
    // opened up since.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("cannot make the share folder private");
    return std::nullopt;
}
FileOutcome replaceWhole(const QString &path, const QByteArray &bytes) {
    // The file is replaced, but never through a link: in the shared temporary
    // folder that link could be someone else's, pointing at the user's files.
    const QFileInfo target(path);
    // exists() follows links and is false for a dangling one, hence the separate link test.
    if (target.isSymLink() || (target.exists() && !target.isFile()))
        return FileOutcome::failed(QStringLiteral("a link or folder of that name is in the way"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return FileOutcome::failed(QStringLiteral("cannot write the image: ") + file.errorString());
    // The result need not be tested here: QSaveFile remembers a failed write and commit() then
    // refuses, leaving the earlier file as it was.
    file.write(bytes);
    if (!file.commit()) return FileOutcome::failed(QStringLiteral("cannot write the image: ") + file.errorString());
    return FileOutcome::written(path);
}
} // namespace

LinuxImageFiles::LinuxImageFiles() : LinuxImageFiles(systemDownloadsFolder(), QDir::tempPath(), systemShareFolder()) {}

LinuxImageFiles::LinuxImageFiles(QString downloadsFolder, QString tempFolder, QString shareFolder)
    : m_downloadsFolder(std::move(downloadsFolder)), m_tempFolder(std::move(tempFolder)), m_shareFolder(std::move(shareFolder)) {}

QString LinuxImageFiles::systemDownloadsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); }

QString LinuxImageFiles::systemShareFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The runtime folder is common to all the user's programs, so the application name goes into
    // the path; the cache folder is already the application's own. With neither, the empty result
    // makes writeForSharing() fail.
    if (!runtime.isEmpty()) return runtime + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral("-share");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/share");
}

QCoro::Task<FileOutcome> LinuxImageFiles::saveToDownloads(QImage image, QString fileName) {
    if (!isPlainFileName(fileName)) co_return FileOutcome::failed(QStringLiteral("not a plain file name"));
    const std::optional<QByteArray> png = encodePng(image);
    if (!png) co_return FileOutcome::failed(QStringLiteral("the image cannot be written as PNG"));
    // A missing downloads folder is not created. isDir() follows links, so a downloads folder that
    // is itself a link is accepted.
    const bool haveDownloads = !m_downloadsFolder.isEmpty() && QFileInfo(m_downloadsFolder).isDir();
    const QString path = (haveDownloads ? m_downloadsFolder : m_tempFolder) + QLatin1Char('/') + fileName;

    // Replacing ends in fdatasync: on the file worker, not the window's thread.
    QFuture<FileOutcome> written = onFileWorker([path, bytes = *png] { return replaceWhole(path, bytes); });
    // The worker's lambda holds its own path and bytes and touches no member of this object.
    const FileOutcome outcome = co_await written;
    co_return outcome;
}

QCoro::Task<FileOutcome> LinuxImageFiles::writeForSharing(QImage image, QString fileName) {
    if (!isPlainFileName(fileName)) co_return FileOutcome::failed(QStringLiteral("not a plain file name"));
    const std::optional<QByteArray> png = encodePng(image);
    if (!png) co_return FileOutcome::failed(QStringLiteral("the image cannot be written as PNG"));
    if (const auto problem = privateFolderProblem(m_shareFolder)) co_return FileOutcome::failed(*problem);

    // A new file each time: the earlier share of that name goes first.
    const QString path = m_shareFolder + QLatin1Char('/') + fileName;
    // The link test catches dangling links, which exists() misses; remove() deletes the link, not
    // its target. If removal fails, the NewOnly open below refuses the name.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        co_return FileOutcome::failed(QStringLiteral("cannot write the image: ") + file.errorString());
    // Narrowed before any image data is written.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // QFile buffers, so a full disk may show only at flush(). A partly written file is removed
    // rather than left to be shared.
    if (file.write(*png) != png->size() || !file.flush()) {
        file.remove();
        co_return FileOutcome::failed(QStringLiteral("cannot write the image: ") + file.errorString());
    }
    file.close();
    co_return FileOutcome::written(path);
}

} // namespace vesk
