import QtQuick
import Vesk

// Root of every view: the router's pages, the topmost shown, the dialog
// layer showing the dialog service's open dialogs above them, and the
// advertisements laid over everything.
Item {
    id: root
    objectName: "appRoot"
    width: 420
    height: 720

    Item {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        Repeater {
            model: Router.stack
            delegate: RouteHost {
                required property int index
                anchors.fill: parent
                visible: index === Router.stack.count - 1
            }
        }
    }

    DialogHost {
        anchors.fill: parent
    }

    AdOverlayHost {
        anchors.fill: parent
    }
    SnackBarHost {}

    Component.onCompleted: Router.attachView()
}
