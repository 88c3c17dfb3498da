import QtQuick
import QtQuick.Controls
import Vesk

// The second cell of the home header row: the daily check-in, highlighted
// while a check-in is possible and pale until the next one is. It is never
// disabled: a press while checked in still asks the backend.
Button {
    id: button
    objectName: "checkInButton"

    required property CheckInState checkIn
    // The pale look: no check-in is possible yet. The home page may outlive
    // its state by a moment while both are released.
    readonly property bool pale: checkIn !== null && checkIn.checkedIn
    readonly property string label: (Localisation.revision, Localisation.text("check_in"))

    height: 42
    flat: true
    anchors.verticalCenter: parent.verticalCenter
    Accessible.name: label
    background: Rectangle {
        objectName: "checkInButtonBackground"
        radius: 8
        color: button.pale ? "#F2F2F2" : "#FFF4D6"
    }
    contentItem: Row {
        spacing: 4
        Glyph {
            objectName: "checkInButtonGlyph"
            code: button.pale ? MaterialIcon.CheckedIn : MaterialIcon.CheckIn
            label: button.label
            color: button.pale ? "#BDBDBD" : Theme.primary
            font.pixelSize: 18
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "checkInButtonLabel"
            text: button.label
            font.pixelSize: 10
            horizontalAlignment: Text.AlignHCenter
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: text
        }
    }
    onClicked: if (button.checkIn) button.checkIn.press()
}
