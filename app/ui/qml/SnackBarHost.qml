import QtQuick
import QtQuick.Controls
import Vesk

// The snack bar over everything else in the window, dialogs included, so a
// message about a dialog's work is seen while the dialog stays open.
Popup {
    id: bar
    objectName: "snackBar"
    parent: Overlay.overlay
    visible: SnackBar.shown
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    z: 1000
    x: 16
    width: (parent ? parent.width : 420) - 32
    y: (parent ? parent.height : 720) - height - 24
    padding: 14
    background: Rectangle { color: SnackBar.background; radius: 4 }

    contentItem: Text {
        objectName: "snackBarText"
        text: SnackBar.text
        color: "white"
        font.pixelSize: 16
        wrapMode: Text.Wrap
        maximumLineCount: SnackBar.maxLines
        elide: Text.ElideRight
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        MouseArea { anchors.fill: parent; onClicked: SnackBar.hide() }
    }
}
