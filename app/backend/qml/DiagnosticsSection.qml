import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The administrators' maintenance section of the about screen. Everything it
// shows and does lives in its DiagnosticsState.
ColumnLayout {
    id: section
    objectName: "diagnosticsSection"
    required property QtObject state
    spacing: 6

    function t(key, fallback) { return localisation.text(key, {}, fallback === undefined ? null : fallback) }

    component RowText: Text {
        property color tint: "black"
        property string value: ""
        text: "\u2022 " + value
        color: tint
        font.underline: true
        wrapMode: Text.WrapAnywhere
        Layout.fillWidth: true
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: section.state.openLink(parent.value)
        }
    }
    component Heading: Text {
        font.pixelSize: 16
        font.weight: 700
        Layout.topMargin: 10
    }
    component Glyph: Text {
        property int code: 0
        font.family: "Material Icons"
        font.pixelSize: 20
        text: sharedViews.glyph(code)
    }
    component ListEntry: RowLayout {
        property string value: ""
        property bool testing: false
        signal test()
        Layout.fillWidth: true
        RowText { value: parent.value }
        Glyph {
            code: 0xE190
            MouseArea { anchors.fill: parent; onClicked: section.state.copy(parent.parent.value) }
        }
        BusyIndicator { visible: parent.testing; running: visible; implicitWidth: 20; implicitHeight: 20 }
        Glyph {
            visible: !parent.testing
            code: 0xF05BD
            MouseArea { anchors.fill: parent; onClicked: parent.parent.test() }
        }
    }

    Repeater { model: section.state.infoRows; delegate: Text { required property string modelData; text: modelData } }
    Heading { text: section.t("clipboard_data", "Clipboard Data") }
    Repeater { model: section.state.clipboardRows; delegate: Text { required property string modelData; text: modelData } }
    Heading { text: section.t("app_device_info", "Device Info Plugin") }
    Repeater { model: section.state.deviceRows; delegate: Text { required property string modelData; text: modelData; wrapMode: Text.WrapAnywhere; Layout.fillWidth: true } }

    Heading { text: section.t("setting_brain") }
    Text { text: section.t("brain_url") }
    TextField {
        id: hostField
        objectName: "diagnosticsHostUrl"
        Layout.fillWidth: true
        text: section.state.hostUrl
        placeholderText: section.state.hostHint
        inputMethodHints: Qt.ImhUrlCharactersOnly
        onTextEdited: section.state.hostUrl = text
        onAccepted: appField.forceActiveFocus()
    }
    Text { text: section.t("brain_app") }
    TextField {
        id: appField
        objectName: "diagnosticsAppWord"
        Layout.fillWidth: true
        text: section.state.appWord
        placeholderText: "vesk"
        onTextEdited: section.state.appWord = text
        onAccepted: section.state.switchServiceApp()
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: 50
        LoadingButton {
        objectName: "diagnosticsSwitch"
        label: section.t("brain_change")
        progress: section.state.busy && !section.state.needleBusy ? 1 : 0
        Behavior on progress { NumberAnimation { duration: 3000 } }
        onPressed: section.state.switchServiceApp()
        }
    }

    Heading { text: section.t("domain_result", "Domain Result") }
    Repeater {
        model: section.state.probeRows
        delegate: RowLayout {
            required property var modelData
            Layout.fillWidth: true
            RowText { value: modelData.host }
            Text { text: modelData.time; horizontalAlignment: Text.AlignRight }
            BusyIndicator { visible: modelData.status === 0; running: visible; implicitWidth: 16; implicitHeight: 16 }
            Glyph {
                visible: modelData.status !== 0
                code: modelData.status > 0 ? 0xE156 : 0xE16A
                color: modelData.status > 0 ? "green" : "red"
            }
        }
    }

    Repeater {
        model: section.state.sections
        delegate: ColumnLayout {
            id: group
            required property var modelData
            Layout.fillWidth: true
            Heading { text: group.modelData.title }
            Repeater {
                model: group.modelData.entries
                delegate: ListEntry {
                    required property var modelData
                    property string kind: group.modelData.kind
                    value: modelData.text
                    testing: modelData.testing
                    onTest: kind === "host" ? section.state.testHost(value) : section.state.runNeedleTest(value)
                }
            }
        }
    }

    Heading { text: section.t("needle_test", "Needle Test") }
    Text { text: section.t("needle_url", "Url") }
    TextField {
        objectName: "diagnosticsNeedleUrl"
        Layout.fillWidth: true
        inputMethodHints: Qt.ImhUrlCharactersOnly
        onTextEdited: section.state.needleUrl = text
        onAccepted: section.state.runNeedleTest("")
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: 50
        LoadingButton {
        objectName: "diagnosticsNeedleTest"
        label: section.t("get_needle_domain", "Get Needle Domain")
        progress: section.state.needleBusy ? 1 : 0
        Behavior on progress { NumberAnimation { duration: 3000 } }
        onPressed: section.state.runNeedleTest("")
        }
    }
}
