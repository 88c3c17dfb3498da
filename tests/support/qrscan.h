#pragma once
#include <QByteArray>
#include <QString>

namespace vesk::test {

// What a real scanner (zbarimg, from zbar-tools) reads from the QR code in a
// picture file: the code's bytes, "<unreadable>" when it finds none.
QByteArray scanQrCode(const QString &picturePath);

} // namespace vesk::test
