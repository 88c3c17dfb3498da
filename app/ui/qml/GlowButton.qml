import QtQuick
import Vesk

// The circular button with a glow, carrying the home screen's connect control.
Item {
    id: button
    property color glowColor: "transparent"
    property real glowSpread: 0
    property real glowBlur: 30
    property color fillColor: Theme.swatch["50"] !== undefined ? Theme.swatch["50"] : "white"
    // What the button does, for assistive technology.
    property string label: ""
    default property alias child: face.data
    signal pressed()

    objectName: "glowButton"
    width: 150
    height: 150
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.pressed()

    Rectangle {
        id: glow
        anchors.centerIn: parent
        width: button.width + 2 * button.glowSpread + button.glowBlur
        height: width
        radius: width / 2
        color: button.glowColor
        opacity: 0.35
        Behavior on width { NumberAnimation { duration: 300 } }
        Behavior on color { ColorAnimation { duration: 300 } }
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 150
        color: button.fillColor
        Behavior on color { ColorAnimation { duration: 300 } }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.pressed()
    }
}
