import QtQuick
import QtQuick.Controls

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
            width: parent.width
            text: "The application could not start."
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            objectName: "startupFailureReason"
            width: parent.width
            text: typeof startupFailureReason !== "undefined" ? startupFailureReason : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#555555"
        }
        Button {
            objectName: "startupFailureQuit"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quit"
            onClicked: shell.quit()
        }
    }
}
