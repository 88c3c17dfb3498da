#pragma once
#ifdef VESK_AUTOMATION
#include "platform/urllauncher.h"

#include <QString>

namespace vesk {

// The automation build's stand-in for the desktop's opener: every URL it is
// asked to open is appended to a file as one JSON line instead, and http(s)
// URLs count as openable. Chosen when VESK_TEST_URL_LOG names that file.
class RecordingUrlLauncher : public UrlLauncher {
public:
    explicit RecordingUrlLauncher(QString path) : m_path(std::move(path)) {}
    QCoro::Task<bool> canLaunch(const QUrl &url) override;
    QCoro::Task<bool> launch(const QUrl &url) override;

private:
    QString m_path;
};

} // namespace vesk
#endif
