pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The two-button dialog: a title, stacked content, confirm (result true)
// and, when shown, cancel (no result). Filled from the dialog service.
Rectangle {
    id: dlg
    property var dialog: ({})
    objectName: "confirmDialog"
    color: "white"
    radius: 8
    // The host keeps it within the window.
    implicitHeight: column.implicitHeight + 48

    HintScrollView {
        anchors.fill: parent
        padding: 24
        Column {
            id: column
            width: parent.width
            spacing: 0
            Text {
                objectName: "dialogTitle"
                width: parent.width
                text: dlg.dialog.title || ""
                font.pixelSize: 26
                font.weight: 700
                color: Theme.primary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { width: 1; height: (dlg.dialog.messages || []).length > 0 || dlg.dialog.contentSource ? 20 : 0 }
            Repeater {
                model: dlg.dialog.messages || []
                Text {
                    required property var modelData
                    required property int index
                    objectName: "dialogMessage_" + index
                    width: column.width
                    text: modelData.text
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                    Accessible.name: text
                }
            }
            Loader {
                id: content
                width: column.width
                active: !!dlg.dialog.contentSource
                Component.onCompleted: if (content.active) content.setSource(dlg.dialog.contentSource, dlg.dialog.contentProperties)
            }
            Item { width: 1; height: 20 }
            Item {
                id: buttonRow
                width: parent.width
                height: 44
                Repeater {
                    model: dlg.dialog.buttons || []
                    Button {
                        id: dialogButton
                        required property var modelData
                        required property int index
                        objectName: "dialogButton_" + index
                        flat: true
                        x: index === 0 ? 0 : buttonRow.width - width
                        Accessible.name: modelData.text
                        contentItem: Text {
                            objectName: "dialogButtonLabel_" + dialogButton.index
                            text: dialogButton.modelData.text
                            font.pixelSize: 20
                            font.weight: 700
                            color: dialogButton.index === 0 ? dlg.dialog.confirmColor : "black"
                            Accessible.name: text
                        }
                        onClicked: DialogService.pressButton(dlg.dialog.id, index)
                    }
                }
            }
        }
    }
}
