/*
 * Runs zbarimg on a picture and returns its raw standard output.
 */
#include "support/qrscan.h"

#include <QProcess>

namespace vesk::test {

QByteArray scanQrCode(const QString &picturePath) {
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), picturePath});
    // Also taken when zbarimg cannot start: waitForFinished then returns false.
    if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0) return "<unreadable>";
    return zbar.readAllStandardOutput();
}

} // namespace vesk::test
