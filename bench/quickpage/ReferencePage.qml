import QtQuick
import QtQuick.Controls

ApplicationWindow {
    objectName: "referenceWindow"
    Accessible.name: "Reference"
    width: 420
    height: 720
    visible: true
    color: "white"

    Column {
        anchors.centerIn: parent
        spacing: 24
        Image {
            objectName: "referencePicture"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/bench/loading.png"
            Accessible.name: "Picture"
        }
        Label {
            objectName: "referenceLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Loading"
            Accessible.name: text
        }
        BusyIndicator {
            objectName: "referenceBusy"
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
            Accessible.name: "Busy"
        }
        Button {
            objectName: "referenceButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Continue"
            Accessible.name: text
        }
    }
}
