#pragma once
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace vesk {

class AnalyticsService;
class Preferences;
class SecureValueStore;

// Which backend host every request goes to, whether a working one is settled,
// and the saved and working host lists that discovery probes.
class HostState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString apiHost READ apiHost NOTIFY apiHostChanged)
    Q_PROPERTY(bool hostChosen READ hostChosen WRITE setHostChosen NOTIFY hostChosenChanged)
    Q_PROPERTY(bool apiHostInList READ apiHostInList NOTIFY apiHostInListChanged)
public:
    HostState(AnalyticsService &analytics, Preferences &prefs, SecureValueStore &secure, QObject *parent = nullptr)
        : QObject(parent), m_analytics(analytics), m_prefs(prefs), m_secure(secure) {}

    QString apiHost() const { return m_apiHost; }
    // Logs "chosen_domain" and tags analytics when the host changes.
    void setApiHost(const QString &host);

    bool hostChosen() const { return m_hostChosen; }
    void setHostChosen(bool chosen);

    bool apiHostInList() const { return m_apiHostInList; }
    // Whether the host (default apiHost) is a candidate; tags "test_hub".
    void updateTestHubProperty(const std::optional<QString> &host = std::nullopt);

    QStringList savedHosts() const { return m_savedHosts; }
    void setSavedHosts(const QStringList &hosts) { m_savedHosts = hosts; }
    QStringList savedNeedles() const { return m_savedNeedles; }
    void setSavedNeedles(const QStringList &needles) { m_savedNeedles = needles; }

    // Every backend host known now: the chosen one, the saved and the working
    // lists and the hosts with a heartbeat record. Reads without copying.
    QStringList knownHosts() const;

    // Working lists: copies of the saved lists taken at their first read.
    QStringList candidateHosts();
    void setCandidateHosts(const QStringList &hosts);
    QStringList needles();
    void setNeedles(const QStringList &needles);

    // The latest heartbeat record of each host, in insertion order.
    QList<std::pair<QString, QVariantMap>> probeRecords() const { return m_probeRecords; }
    std::optional<QVariantMap> probeRecord(const QString &host) const;
    void setProbeRecord(const QString &host, const QVariantMap &record);

    // When discovery last ran; the current time at its first read.
    QDateTime lastDiscovery();
    void setLastDiscovery(const QDateTime &when) { m_lastDiscovery = when; }

    bool discoveryRunning() const { return m_discoveryRunning; }
    void setDiscoveryRunning(bool running) { m_discoveryRunning = running; }

    // Fills the saved lists from the secure store, falling back to the
    // preference string lists under the same keys.
    QCoro::Task<> loadSavedHostLists();

    // Back to the first-start values (tests).
    void reset();

Q_SIGNALS:
    void apiHostChanged();
    void hostChosenChanged();
    void apiHostInListChanged();

private:
    AnalyticsService &m_analytics;
    Preferences &m_prefs;
    SecureValueStore &m_secure;
    QString m_apiHost;
    bool m_hostChosen = false;
    bool m_apiHostInList = false;
    QStringList m_savedHosts;
    QStringList m_savedNeedles;
    std::optional<QStringList> m_candidateHosts;
    std::optional<QStringList> m_needles;
    QList<std::pair<QString, QVariantMap>> m_probeRecords;
    std::optional<QDateTime> m_lastDiscovery;
    bool m_discoveryRunning = false;
};

} // namespace vesk
