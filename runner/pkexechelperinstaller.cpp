/*
 * Runs the installer program through pkexec as a child process and turns the way it ends into one
 * answer for the caller. install first checks that both programs are there and that the
 * installer's file passes isTrustedProgram, then starts the process without blocking; the process
 * signals deliver the outcome later.
 */
#include "runner/pkexechelperinstaller.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>

namespace vesk {

// An empty pkexecPath means a search of PATH; if that finds nothing the member stays empty and
// install reports that no authorization could be had.
PkexecHelperInstaller::PkexecHelperInstaller(QString helperPath, QString installerPath, QString pkexecPath, QObject *parent)
    : QObject(parent), m_helperPath(std::move(helperPath)), m_installerPath(std::move(installerPath)),
      m_pkexecPath(pkexecPath.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("pkexec")) : std::move(pkexecPath)) {}

bool PkexecHelperInstaller::helperPresent() const { return QFileInfo::exists(m_helperPath); }

bool PkexecHelperInstaller::isTrustedProgram(const QString &path) {
    if (!QDir::isAbsolutePath(path)) return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    // stat follows symbolic links, so the target is judged. Mode 0755 passes; 0775 fails on the
    // group write bit.
    return S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void PkexecHelperInstaller::install(Done done) {
    auto finish = [this, done](std::optional<XPCError> result) {
        // Always answer from the event loop, never inside the caller.
        QTimer::singleShot(0, this, [done, result] { done(result); });
    };
    // A missing installer is caught here, before isTrustedProgram, which would turn it into an
    // installation failure instead.
    if (m_pkexecPath.isEmpty() || !QFileInfo(m_pkexecPath).isExecutable() || !QFileInfo::exists(m_installerPath)) {
        finish(XPCError::helperInstallation(installer_text::noAuthorization()));
        return;
    }
    if (!isTrustedProgram(m_installerPath)) {
        finish(XPCError::helperInstallation(installer_text::installFailed(QStringLiteral("the installer program is not protected as a root-owned file"))));
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(m_pkexecPath);
    process->setArguments({m_installerPath});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [process, done](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        // After a crash the exit code means nothing, so the status is tested first.
        if (status != QProcess::NormalExit)
            done(XPCError::helperInstallation(installer_text::installFailed(QStringLiteral("the installer stopped unexpectedly"))));
        else if (code == 126 || code == 127)
            done(XPCError::helperInstallation(installer_text::notAuthorized()));
        else if (code != 0)
            done(XPCError::helperInstallation(installer_text::installFailed(QStringLiteral("the installer exited with status %1").arg(code))));
        else
            done(std::nullopt);
    });
    connect(process, &QProcess::errorOccurred, this, [process, done](QProcess::ProcessError error) {
        // A crash is reported both here and through finished, while a failed start has no finished
        // signal. Ignoring the other errors keeps done from running twice.
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        done(XPCError::helperInstallation(installer_text::noAuthorization()));
    });
    process->start();
}

} // namespace vesk
