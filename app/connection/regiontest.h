#pragma once
#include "app/connection/nodecontroller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace vesk {

// Probes every node of a region at once and picks one that answered: a node
// without delay when there is one, else one that has waited out its delay.
// Returns at once when a test with dialog runs or the tier is not allowed;
// otherwise once every probe has finished and the test has ended (or its
// countdown has run out).
QCoro::Task<> runRegionTest(NodeController &controller, QString tier, QString region, QList<NodePtr> nodes, bool silent);

} // namespace vesk
