/*
 * Holds in memory which backend host is in use and the lists that discovery works from, and tells
 * listeners and analytics about changes. Saved lists are loaded from storage or set from outside,
 * and the working lists are copied from them at their first read. Loading therefore has to finish
 * before that first read, as later changes to a saved list do not reach a working copy already
 * taken. Probe records are kept beside the lists, one per host.
 */
#include "app/backend/hoststate.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"

#include <QJsonArray>

namespace vesk {

void HostState::setApiHost(const QString &host) {
    // Setting the same host again logs no second event. A change leaves apiHostInList as it was
    // until updateTestHubProperty() works it out again.
    if (host == m_apiHost) return;
    m_apiHost = host;
    emit apiHostChanged();
    m_analytics.logEvent(QStringLiteral("chosen_domain"), {{QStringLiteral("host"), host}});
    m_analytics.setDefaultEventParameters({{QStringLiteral("host"), host}});
}

void HostState::setHostChosen(bool chosen) {
    if (chosen == m_hostChosen) return;
    m_hostChosen = chosen;
    emit hostChosenChanged();
}

void HostState::updateTestHubProperty(const std::optional<QString> &host) {
    // Asking for the candidates may itself take the working copy of the saved hosts.
    const bool inList = candidateHosts().contains(host.value_or(m_apiHost));
    if (inList != m_apiHostInList) {
        m_apiHostInList = inList;
        emit apiHostInListChanged();
    }
    // Stays invalid for a listed host, so the tag carries a value only for a host outside the
    // list. It is sent even when the flag did not change, since the preference may have.
    QVariant pinned;
    if (!inList) pinned = m_prefs.value(QStringLiteral("host"));
    m_analytics.setDefaultEventParameters({{QStringLiteral("test_hub"), pinned}});
}

// Duplicates are kept: a host that is saved, current and probed appears three times.
QStringList HostState::knownHosts() const {
    QStringList out = m_savedHosts;
    if (!m_apiHost.isEmpty()) out << m_apiHost;
    if (m_candidateHosts) out << *m_candidateHosts;
    for (const auto &record : m_probeRecords) out << record.first;
    return out;
}

QStringList HostState::candidateHosts() {
    if (!m_candidateHosts) m_candidateHosts = m_savedHosts;
    return *m_candidateHosts;
}

void HostState::setCandidateHosts(const QStringList &hosts) { m_candidateHosts = hosts; }

QStringList HostState::needles() {
    if (!m_needles) m_needles = m_savedNeedles;
    return *m_needles;
}

void HostState::setNeedles(const QStringList &needles) { m_needles = needles; }

std::optional<QVariantMap> HostState::probeRecord(const QString &host) const {
    for (const auto &[h, record] : m_probeRecords)
        if (h == host) return record;
    return std::nullopt;
}

// A repeat overwrites in place: records for A, B and A again leave A first, with its newer record.
void HostState::setProbeRecord(const QString &host, const QVariantMap &record) {
    for (auto &entry : m_probeRecords) {
        if (entry.first == host) {
            entry.second = record;
            return;
        }
    }
    m_probeRecords.append({host, record});
}

QDateTime HostState::lastDiscovery() {
    if (!m_lastDiscovery) m_lastDiscovery = QDateTime::currentDateTime();
    return *m_lastDiscovery;
}

QCoro::Task<> HostState::loadSavedHostLists() {
    // Captures nothing: the object and the key are parameters, which live in the coroutine's frame
    // across suspensions.
    auto load = [](HostState *self, QString key) -> QCoro::Task<std::optional<QStringList>> {
        VESK_AWAIT_AS(const std::optional<QJsonValue> stored, self->m_secure.readJson(key));
        QVariant value;
        if (stored) {
            value = stored->toVariant();
        } else {
            // Preferences are asked only when the secure store has no value. A stored value that
            // is empty or no list ends as nullopt and leaves the saved list untouched.
            value = self->m_prefs.value(key);
        }
        if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) co_return std::nullopt;
        const QVariantList items = value.toList();
        if (items.isEmpty()) co_return std::nullopt;
        QStringList out;
        for (const QVariant &item : items) out << item.toString();
        co_return out;
    };
    // Both reads are started before either is awaited.
    auto hosts = load(this, QStringLiteral("hostList"));
    auto needles = load(this, QStringLiteral("needleList"));
    if (auto h = co_await std::move(hosts)) m_savedHosts = *h;
    if (auto n = co_await std::move(needles)) m_savedNeedles = *n;
}

void HostState::reset() {
    m_apiHost.clear();
    m_hostChosen = false;
    m_apiHostInList = false;
    m_savedHosts.clear();
    m_savedNeedles.clear();
    m_candidateHosts.reset();
    m_needles.reset();
    m_probeRecords.clear();
    m_lastDiscovery.reset();
    m_discoveryRunning = false;
    // Sent after all fields are cleared, so a listener never sees a half reset state, and sent
    // even if nothing changed.
    emit apiHostChanged();
    emit hostChosenChanged();
    emit apiHostInListChanged();
}

} // namespace vesk
