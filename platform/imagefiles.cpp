#include "platform/imagefiles.h"

#include <QRegularExpression>

namespace vesk {

bool ImageFiles::isPlainFileName(const QString &fileName) {
    // \A and \z: "$" would also accept a name ending in a line break.
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9][A-Za-z0-9_-]*(\\.[A-Za-z0-9_-]+)*\\.png\\z"));
    return fileName.size() <= 100 && plain.match(fileName).hasMatch();
}

} // namespace vesk
