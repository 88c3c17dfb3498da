#pragma once
#include <QByteArray>

namespace vesk {

// The application's info record as JSON, generated at build time: it holds
// the expected helper versions under "HelperCFBundleShortVersionString" and
// "HelperCFBundleVersion".
QByteArray helperInfoJson();

} // namespace vesk
