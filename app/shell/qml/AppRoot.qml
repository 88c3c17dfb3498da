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

    // The stack follows the router's pages: keep the common bottom, then
    // push the rest. Done after the current event so that a page that
    // navigates while it is being created does not disturb its own push.
    function syncStack() {
        const pages = router.pageList()
        let keep = 0
        while (keep < stack.depth && keep < pages.length) {
            const item = stack.get(keep, StackView.DontLoad)
            if (!item || item.routePage !== pages[keep]) break
            ++keep
        }
        if (keep === 0 && stack.depth > 0) stack.clear(StackView.Immediate)
        else if (stack.depth > keep) stack.pop(stack.get(keep - 1, StackView.DontLoad), StackView.Immediate)
        for (let i = keep; i < pages.length; ++i)
            stack.push(routeHost, { routePage: pages[i] }, StackView.Immediate)
    }

    Connections {
        target: router
        function onStackOperation(op, pages) { Qt.callLater(root.syncStack) }
    }

    DialogHost {
        anchors.fill: parent
    }

    Component.onCompleted: router.attachView()
}
