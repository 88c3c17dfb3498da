import QtQuick
import QtQuick.Controls
import Vesk

// A submit button that shrinks into a spinner while its owner's controller runs.
Rectangle {
    id: button
    property real progress: 0   // the owner's controller value, 0 to 1
    property string label: ""
    signal pressed()

    objectName: "loadingButton"
    width: SharedViews.loadingButtonWidth(progress)
    height: 50
    radius: 8
    color: Theme.primary
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.pressed()

    Text {
        objectName: "loadingButtonLabel"
        visible: SharedViews.loadingButtonShowsLabel(button.progress)
        anchors.fill: parent
        text: button.label
        font.pixelSize: 20
        font.weight: 700
        elide: Text.ElideNone
        clip: true
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.name: text
    }
    BusyIndicator {
        objectName: "loadingButtonSpinner"
        visible: !SharedViews.loadingButtonShowsLabel(button.progress)
        running: visible
        anchors.centerIn: parent
        width: 36; height: 36
        Accessible.name: button.label
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.pressed() // also while the spinner shows; the owner guards
    }
}
