import QtQuick
import QtQuick.Controls

// Root of every view: the navigation stack with the start page first.
Item {
    id: root
    objectName: "appRoot"
    width: 420
    height: 720

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        initialItem: StartupPage {}
    }
}
