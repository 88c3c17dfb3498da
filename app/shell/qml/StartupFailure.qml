import QtQuick
import QtQuick.Controls
import Vesk

// Shown instead of the application when start-up could not finish.
Rectangle {
    objectName: "startupFailure"
    color: "white"
    width: 420
    height: 720

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        Text {
            objectName: "startupFailureTitle"
            width: parent.width
            text: "The application could not start."
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "startupFailureReason"
            width: parent.width
            text: StartupFailureReason.text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#555555"
            Accessible.name: text
        }
        Button {
            objectName: "startupFailureQuit"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quit"
            Accessible.name: text
            onClicked: Shell.quit()
        }
    }
}
