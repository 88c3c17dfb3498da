pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesk

// The administrators' maintenance section of the about screen. Everything it
// shows and does lives in its DiagnosticsState.
ColumnLayout {
    id: section
    objectName: "diagnosticsSection"
    required property DiagnosticsState state
    spacing: 6

    function t(key, fallback) { return Localisation.text(key, {}, fallback === undefined ? null : fallback) }

    // A row whose text opens as a link.
    component RowText: BulletLink {
        id: rowText
        required property DiagnosticsState diagnostics
        property string value: ""
        text: value
        Layout.fillWidth: true
        onActivated: (link) => rowText.diagnostics.openLink(link)
    }
    component Heading: Text {
        font.pixelSize: 16
        font.weight: 700
        Layout.topMargin: 10
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    component PlainRow: Text {
        required property string modelData
        required property int index
        text: modelData
        Accessible.name: text
    }
    Repeater {
        model: section.state.infoRows
        delegate: PlainRow { objectName: "diagnosticsInfo_" + index }
    }
    Heading { objectName: "diagnosticsClipboardHeading"; text: section.t("clipboard_data", "Clipboard Data") }
    Repeater {
        model: section.state.clipboardRows
        delegate: PlainRow { objectName: "diagnosticsClipboard_" + index }
    }
    Heading { objectName: "diagnosticsDeviceHeading"; text: section.t("app_device_info", "Device Info Plugin") }
    Repeater {
        model: section.state.deviceRows
        delegate: PlainRow {
            objectName: "diagnosticsDevice_" + index
            wrapMode: Text.WrapAnywhere
            Layout.fillWidth: true
        }
    }

    Heading { objectName: "diagnosticsHostHeading"; text: section.t("setting_brain") }
    Text { objectName: "diagnosticsHostLabel"; text: section.t("brain_url"); Accessible.name: text }
    TextField {
        id: hostField
        objectName: "diagnosticsHostUrl"
        Layout.fillWidth: true
        text: section.state.hostUrl
        placeholderText: section.state.hostHint
        // The linter of Debian's Qt 6.4 lacks the Qt namespace's enums.
        inputMethodHints: Qt.ImhUrlCharactersOnly // qmllint disable type
        Accessible.name: section.t("brain_url")
        onTextEdited: section.state.hostUrl = text
        onAccepted: appField.forceActiveFocus()
    }
    Text { objectName: "diagnosticsAppLabel"; text: section.t("brain_app"); Accessible.name: text }
    TextField {
        id: appField
        objectName: "diagnosticsAppWord"
        Layout.fillWidth: true
        text: section.state.appWord
        placeholderText: "vesk"
        Accessible.name: section.t("brain_app")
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

    Heading { objectName: "diagnosticsProbeHeading"; text: section.t("domain_result", "Domain Result") }
    Repeater {
        model: section.state.probeRows
        delegate: RowLayout {
            id: probe
            required property var modelData
            required property int index
            Layout.fillWidth: true
            RowText { objectName: "diagnosticsProbe_" + probe.index; diagnostics: section.state; value: probe.modelData.host }
            Text {
                objectName: "diagnosticsProbeTime_" + probe.index
                text: probe.modelData.time
                horizontalAlignment: Text.AlignRight
                Accessible.name: text
            }
            BusyIndicator {
                objectName: "diagnosticsProbeBusy_" + probe.index
                visible: probe.modelData.status === 0
                running: visible
                implicitWidth: 16
                implicitHeight: 16
                Accessible.name: qsTr("Testing")
            }
            Glyph {
                objectName: "diagnosticsProbeResult_" + probe.index
                visible: probe.modelData.status !== 0
                code: probe.modelData.status > 0 ? MaterialIcon.Done : MaterialIcon.Close
                label: probe.modelData.status > 0 ? qsTr("Reached") : qsTr("Not reached")
                font.pixelSize: 20
                color: probe.modelData.status > 0 ? "green" : "red"
            }
        }
    }

    Repeater {
        model: section.state.sections
        delegate: ColumnLayout {
            id: group
            required property var modelData
            required property int index
            Layout.fillWidth: true
            Heading { objectName: "diagnosticsGroup_" + group.index; text: group.modelData.title }
            Repeater {
                model: group.modelData.entries
                delegate: DiagnosticsListEntry {
                    required property var modelData
                    required property int index
                    objectName: "diagnosticsGroupEntry_" + group.index
                    name: "diagnosticsGroupEntry_" + group.index + "_" + index
                    diagnostics: section.state
                    value: modelData.text
                    testing: modelData.testing
                    onTest: group.modelData.kind === "host" ? section.state.testHost(value) : section.state.runNeedleTest(value)
                }
            }
        }
    }

    Heading { objectName: "diagnosticsNeedleHeading"; text: section.t("needle_test", "Needle Test") }
    Text { objectName: "diagnosticsNeedleLabel"; text: section.t("needle_url", "Url"); Accessible.name: text }
    TextField {
        objectName: "diagnosticsNeedleUrl"
        Layout.fillWidth: true
        // The linter of Debian's Qt 6.4 lacks the Qt namespace's enums.
        inputMethodHints: Qt.ImhUrlCharactersOnly // qmllint disable type
        Accessible.name: section.t("needle_url", "Url")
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
