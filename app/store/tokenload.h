#pragma once
#include <QString>
#include <QtGlobal>

namespace vesk {

// The load of one list that counts now and the token it asked for. A load
// for another token (the account changed meanwhile) goes out at once and
// takes over: the answer of the load it replaced belongs to the old account
// and is dropped when it comes back. A load for the same token waits for the
// one on its way.
class TokenLoad {
public:
    bool running() const { return m_running; }
    // Whether a load for this token is on its way.
    bool runs(const QString &token) const { return m_running && token == m_token; }
    // Starts a load for the token, taking over from any running one; the
    // turn tells its answer apart from those of the loads before it.
    quint64 start(const QString &token) {
        m_running = true;
        m_token = token;
        return ++m_turn;
    }
    // Whether the load of this turn is still the one that counts.
    bool counts(quint64 turn) const { return turn == m_turn; }
    // The load of this turn is over; only the load that counts clears the flag.
    void finish(quint64 turn) {
        if (counts(turn)) m_running = false;
    }
    // The lists were reset: whatever runs is dropped when it comes back, and
    // the next load does not wait for it.
    void drop() {
        ++m_turn;
        m_running = false;
    }

private:
    bool m_running = false;
    QString m_token;
    quint64 m_turn = 0;
};

} // namespace vesk
