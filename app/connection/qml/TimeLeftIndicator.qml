import QtQuick
import QtQuick.Controls
import Vesk

// The first cell of the home header row: the plan's time left, counting down
// by the second in its last day, or its data left. A press flips the two.
Button {
    id: indicator
    objectName: "timeLeftIndicator"
    required property TimeLeftIndicatorState indicatorState
    readonly property int rev: Localisation.revision
    readonly property string label: (rev, Localisation.text(indicatorState.showData ? "data_left" : "time_left"))
    readonly property string value: indicatorState.showData ? indicatorState.dataText : indicatorState.timeText
    readonly property bool out: indicatorState.showData ? indicatorState.dataOut : indicatorState.timeOut
    height: 42
    flat: true
    Accessible.name: label + " " + value
    background: Rectangle { radius: 8; color: "#F2F2F2" }
    contentItem: Row {
        spacing: 4
        Glyph {
            objectName: "timeLeftGlyph"
            code: indicator.indicatorState.showData ? MaterialIcon.DataLeft : MaterialIcon.TimeLeft
            label: indicator.label
            font.pixelSize: 18
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "timeLeftLabel"
                text: indicator.label
                font.pixelSize: 10
                Accessible.name: text
            }
            Text {
                objectName: "timeLeftValue"
                text: indicator.value
                font.pixelSize: 12
                font.weight: 700
                color: indicator.out ? "#F44336" : "black"
                Accessible.name: text
            }
        }
    }
    onClicked: indicatorState.toggle()
}
