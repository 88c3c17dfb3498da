import QtQuick
import QtQuick.Controls

// The first page while start-up finishes.
Rectangle {
    objectName: "startupPage"
    color: "white"

    Column {
        anchors.centerIn: parent
        spacing: 24
        Rectangle {
            objectName: "startupLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96; height: 96; radius: 48
            color: theme ? theme.brand : "#F8B500"
            Text {
                anchors.centerIn: parent
                text: "V"
                font.pixelSize: 56
                font.bold: true
                color: "black"
            }
        }
        ProgressBar {
            objectName: "startupProgress"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 260
            indeterminate: true
        }
    }

    Component.onCompleted: minimalStart.start()
}
