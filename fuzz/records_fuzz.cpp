// Record parsing: the stored and answered user, plans, orders and nodes.
// Input: one byte that picks the reader, then a JSON text.
#include "app/foundation/user.h"
#include "app/store/access.h"
#include "app/store/plan.h"
#include "app/tunnel/servernode.h"
#include "fuzzsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(false);
    if (size < 1) return 0;
    // This byte decides two things: its remainder by 4 picks the reader, and its bit 0x10 a
    // variant inside readers 1 to 3. So 0x11 (17) runs the plan reader with its flag set, and 0x01
    // the same reader without it.
    const uint8_t pick = data[0];
    const QJsonDocument doc = QJsonDocument::fromJson(fuzz::bytes(data + 1, size - 1));
    QJsonObject object = doc.object();
    // For an array only the first element is read. Text that does not parse, or a first element
    // that is no object, leaves the object empty, and the chosen reader still runs on it.
    if (doc.isArray() && !doc.array().isEmpty()) object = doc.array().first().toObject();
    const QVariantMap map = object.toVariantMap();
    switch (pick % 4) {
    case 0: {
        const User stored = parseStoredUser(map);
        // What is written back reads back the same.
        const QString json = userToJson(stored);
        // The two written forms are compared, not the input, which need not be in the form
        // userToJson writes.
        const User again = parseStoredUser(QJsonDocument::fromJson(json.toUtf8()).object().toVariantMap());
        if (userToJson(again) != json) std::abort();
        parseUserStatus(map);
        parseGuestUser(map);
        planRanOut(map);
        break;
    }
    case 1: {
        const Plan plan = parsePlan(map, pick & 0x10);
        planToMap(plan);
        if (comparePlans(plan, plan) != 0) std::abort(); // a strict weak ordering
        planName(map.value(QStringLiteral("name")).toString(), QStringLiteral("zh_hans"));
        break;
    }
    case 2: {
        // A fixed time instead of the clock, so an input gives the same result whenever it is run
        // again.
        const Instant now = Instant(std::chrono::seconds(1'700'000'000));
        const Access access = parseAccess(map, (pick & 0x10) ? QStringLiteral("zh_hans") : QStringLiteral("en"), now);
        accessToMap(access);
        if (compareAccesses(access, access) != 0) std::abort();
        break;
    }
    case 3: {
        const ServerNode node = serverNodeFromJson(object, (pick & 0x10) ? std::optional<QString>(QStringLiteral("free")) : std::nullopt);
        serverNodeToJson(node);
        break;
    }
    }
    return 0;
}
