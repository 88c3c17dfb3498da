#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <optional>

namespace vesk {

// What a discovery run decided, as the caller that started it sees it.
struct DiscoveryOutcome {
    enum class Kind {
        Skipped, // a run ran too recently
        Chosen,  // a heartbeat answered and its host is now the API host
        Failed,  // no usable host: the summary of what failed
        Ended,   // neither: another run or a pinned host settled the host meanwhile
    };
    Kind kind = Kind::Ended;
    QList<QVariantMap> failures; // Failed only

    bool chosen() const { return kind == Kind::Chosen; }
    bool failed() const { return kind == Kind::Failed; }
};

// One run of discovery. It decides as soon as a host answers, while the rest
// of its group is still being heard and reported; the caller awaits the
// decision, and whoever needs the whole run (the report included) awaits its end.
class DiscoveryRun : public QObject {
    Q_OBJECT
public:
    // The first decision stands; later ones are ignored.
    void decide(DiscoveryOutcome outcome);
    // Ends the run, deciding Ended when nothing was decided.
    void end();

    bool decided() const { return m_outcome.has_value(); }
    bool ended() const { return m_ended; }
    QCoro::Task<DiscoveryOutcome> decision();
    QCoro::Task<> finished();

Q_SIGNALS:
    void decidedSignal();
    void endedSignal();

private:
    std::optional<DiscoveryOutcome> m_outcome;
    bool m_ended = false;
};

} // namespace vesk
