// The settings file (vesk.conf): read as the application reads it at start.
#include "app/foundation/deploymentsettings.h"
#include "fuzzsupport.h"

#include <QTemporaryFile>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(false);
    // One file serves every input of the process; it is opened on the first call, and an input is
    // passed over if that fails.
    static QTemporaryFile file;
    if (!file.isOpen() && !file.open()) return 0;
    // Emptied and rewound, so no tail of a longer earlier input stays behind a shorter one.
    file.resize(0);
    file.seek(0);
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    // The settings are loaded by file name, so bytes still in this object's buffer would be
    // missed.
    file.flush();
    const DeploymentSettings settings = DeploymentSettings::load(file.fileName());
    settings.appKey();
    settings.signTable();
    for (const char *key : {"channel_hosts", "builtin_hosts", "fallback_pages", "helper_socket"}) settings.list(QLatin1String(key));
    settings.development(QStringLiteral("extra_root_certificate"));
    return 0;
}
