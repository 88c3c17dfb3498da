#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// What kind of user the application works for, as the views tell them apart.
// The audience type text (userType) adds the plan's own type name.
namespace UserKind {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    Anonymous,     // no user at all
    Guest,         // a user that is not signed in
    New,           // the new-user flag is set
    Free,          // no plan time, a plan that ran out, or the free type; never purchased
    FreePurchased, // as Free, for a user who may have purchased before
    Plan,          // a plan of the user's own type
};
Q_ENUM_NS(Value)
} // namespace UserKind

} // namespace vesk
