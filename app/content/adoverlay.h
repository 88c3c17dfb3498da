#pragma once
#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

// Where the screens ask for an advertisement overlay of a region ("launch",
// "connect", "login" ...). No advertisement feed is fetched in this build, so
// no overlay is ever shown and the feed's fetch never reports.
class AdOverlay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void showAdOverlay(const QString &region);
    // Whether the advertisement feed finished its fetch; none: it never reported.
    std::optional<bool> fetchReported() const { return m_fetchReported; }

Q_SIGNALS:
    // The advertisement feed finished a fetch.
    void fetchEnded(bool ok);

private:
    std::optional<bool> m_fetchReported;
};

} // namespace vesk
