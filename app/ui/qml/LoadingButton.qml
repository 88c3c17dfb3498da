import QtQuick
import QtQuick.Controls

// A submit button that shrinks into a spinner while its owner's controller runs.
Rectangle {
    id: button
    property real progress: 0   // the owner's controller value, 0 to 1
    property string label: ""
    signal pressed()

    objectName: "loadingButton"
    width: sharedViews.loadingButtonWidth(progress)
    height: 50
    radius: 8
    color: theme.primary
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined

    Text {
        objectName: "loadingButtonLabel"
        visible: sharedViews.loadingButtonShowsLabel(button.progress)
        anchors.fill: parent
        text: button.label
        font.pixelSize: 20
        font.weight: 700
        elide: Text.ElideNone
        clip: true
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    BusyIndicator {
        objectName: "loadingButtonSpinner"
        visible: !sharedViews.loadingButtonShowsLabel(button.progress)
        running: visible
        anchors.centerIn: parent
        width: 36; height: 36
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.pressed() // also while the spinner shows; the owner guards
    }
}
