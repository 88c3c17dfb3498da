import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesk

// An entry of a host or needle list: its link, a copy button and a test
// button that turns into a spinner while its test runs. Its parts are named
// after the entry (`name` + "Text", "Copy", "Test", "Busy").
RowLayout {
    id: entry
    required property DiagnosticsState diagnostics
    property string name: "diagnosticsEntry"
    property string value: ""
    property bool testing: false
    property color colour: Theme.text
    signal test()
    Layout.fillWidth: true

    BulletLink {
        objectName: entry.name + "Text"
        text: entry.value
        colour: entry.colour
        Layout.fillWidth: true
        onActivated: (link) => entry.diagnostics.openLink(link)
    }
    Glyph {
        objectName: entry.name + "Copy"
        code: MaterialIcon.Copy
        label: qsTr("Copy")
        font.pixelSize: 20
        color: "black"
        Accessible.role: Accessible.Button
        Accessible.onPressAction: entry.diagnostics.copy(entry.value)
        MouseArea { anchors.fill: parent; onClicked: entry.diagnostics.copy(entry.value) }
    }
    BusyIndicator {
        objectName: entry.name + "Busy"
        visible: entry.testing
        running: visible
        implicitWidth: 20
        implicitHeight: 20
        Accessible.name: qsTr("Testing")
    }
    Glyph {
        objectName: entry.name + "Test"
        visible: !entry.testing
        code: MaterialIcon.SpeedTest
        label: qsTr("Test")
        font.pixelSize: 20
        color: "black"
        Accessible.role: Accessible.Button
        Accessible.onPressAction: entry.test()
        MouseArea { anchors.fill: parent; onClicked: entry.test() }
    }
}
