pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesk

// What a needle test found on its page: the page's address and one entry per
// host it carries, each with its copy and test buttons, and the dismiss
// button that closes its dialog.
ColumnLayout {
    id: result
    objectName: "needleResult"
    required property DiagnosticsState diagnostics
    required property string url
    required property var hosts
    required property int glyph
    // Every dialog's content is told its dialog; this one closes it by its button.
    property int dialogId: 0
    // The texts whose test runs, as a script array.
    readonly property var testing: result.diagnostics ? result.diagnostics.testingHosts : []
    width: parent ? parent.width : 360
    spacing: 8

    Glyph {
        objectName: "needleResultIcon"
        Layout.fillWidth: true
        code: result.glyph
        label: result.url
        font.pixelSize: 60
        color: "green"
    }
    Text {
        objectName: "needleResultUrl"
        Layout.fillWidth: true
        text: result.url
        font.pixelSize: 20
        font.weight: 700
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WrapAnywhere
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Repeater {
        model: result.hosts
        delegate: DiagnosticsListEntry {
            required property string modelData
            required property int index
            objectName: "needleResultEntry_" + index
            name: "needleResultEntry_" + index
            diagnostics: result.diagnostics
            value: modelData
            colour: "black"
            testing: result.testing.indexOf(modelData) >= 0
            onTest: result.diagnostics.testHost(modelData)
        }
    }
    Button {
        id: dismiss
        readonly property string label: Localisation.text("popup_dismiss")
        objectName: "needleResultDismiss"
        Layout.fillWidth: true
        implicitHeight: 50
        Accessible.name: label
        background: Rectangle { color: Theme.primary; radius: 8 }
        contentItem: Text {
            text: dismiss.label
            font.pixelSize: 20
            font.weight: 700
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        onClicked: DialogService.closeFromContent(result.dialogId, true)
    }
}
