import QtQuick
import Vesk

// One page of the stack: loads the route's screen and hands it its page,
// from which it reads its arguments and its state.
Item {
    id: host
    required property RoutePage routePage
    objectName: routePage.notFound ? "notFound" : "route_" + routePage.name

    Loader {
        id: screen
        anchors.fill: parent
    }
    Component.onCompleted: screen.setSource(host.routePage.source, { routePage: host.routePage })
}
