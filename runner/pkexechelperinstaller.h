#pragma once
#include "runner/helperinstaller.h"

#include <QObject>
#include <QString>

namespace vesk {

// Installs the helper by running the fixed, root-owned installer program
// through pkexec, which asks the administrator when policy wants it.
//   pkexec or the installer missing     -> no authorization could be had at all
//   pkexec 126 (dismissed) / 127 (not authorised) -> the authorization was refused
//   any other failure                    -> the installation itself failed
class PkexecHelperInstaller : public QObject, public HelperInstaller {
    Q_OBJECT
public:
    PkexecHelperInstaller(QString helperPath, QString installerPath, QString pkexecPath = {}, QObject *parent = nullptr);

    bool helperPresent() const override;
    void install(Done done) override;

    // Whether a program may be run with administrator rights: an absolute
    // path to a regular file owned by root that only root can change.
    static bool isTrustedProgram(const QString &path);

private:
    QString m_helperPath;
    QString m_installerPath;
    QString m_pkexecPath;
};

} // namespace vesk
