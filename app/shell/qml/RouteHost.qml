import QtQuick

// One page of the stack: loads the route's screen, which reads its
// arguments from routePage.
Item {
    id: host
    property var routePage: null
    objectName: routePage ? (routePage.notFound ? "notFound" : "route_" + routePage.name) : ""

    Loader {
        anchors.fill: parent
        source: host.routePage ? host.routePage.source : ""
    }
}
