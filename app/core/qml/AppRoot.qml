import QtQuick
import QtQuick.Controls

// Root of every view: the navigation stack mirrors the router's pages, and
// the dialog layer shows the dialog service's open dialogs above it.
Item {
    id: root
    objectName: "appRoot"
    width: 420
    height: 720

    Component {
        id: routeHost
        RouteHost {}
    }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
    }

    Connections {
        target: router
        function onStackOperation(op, pages) {
            if (op === "reset") {
                stack.clear(StackView.Immediate)
                for (let i = 0; i < pages.length; ++i)
                    stack.push(routeHost, { routePage: pages[i] }, StackView.Immediate)
            } else if (op === "push") {
                stack.push(routeHost, { routePage: pages[0] }, StackView.Immediate)
            } else if (op === "replace") {
                stack.replace(routeHost, { routePage: pages[0] }, StackView.Immediate)
            } else if (op === "pop") {
                stack.pop(StackView.Immediate)
            }
        }
    }

    DialogHost {
        anchors.fill: parent
    }

    Component.onCompleted: router.attachView()
}
