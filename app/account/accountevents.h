#pragma once
#include <QObject>

namespace vesk {

// What the account's screens set going in the features above the account,
// connected once by the composition root. It outlives every page, so what a
// flow announces after its page has gone still arrives; a direct connection
// runs the effect at once, where the flow announces it.
class AccountEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A sign-in of the login page or the account form has settled with its
    // page still open: the node list of the account is fetched.
    void nodeListDue();
    // A new account was made: it starts without the node selection of the
    // account before.
    void signedUp();
    // The account page went home after a deletion: an update check the
    // deletion interrupted runs again.
    void returnedHomeAfterDeletion();
};

} // namespace vesk
