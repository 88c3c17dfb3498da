import QtQuick
import QtQuick.Controls

// The two-button dialog: a title, stacked content, confirm (result true)
// and, when shown, cancel (no result). Filled from the dialog service.
Rectangle {
    id: dlg
    property var dialog: ({})
    objectName: "confirmDialog"
    color: "white"
    radius: 8
    implicitHeight: Math.min(column.implicitHeight + 48, 720 - 48)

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
                color: theme.primary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: (dlg.dialog.messages || []).length > 0 || dlg.dialog.contentSource ? 20 : 0 }
            Repeater {
                model: dlg.dialog.messages || []
                Text {
                    width: column.width
                    text: modelData.text
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                }
            }
            Loader {
                width: column.width
                active: !!dlg.dialog.contentSource
                source: dlg.dialog.contentSource || ""
            }
            Item { width: 1; height: 20 }
            Item {
                width: parent.width
                height: 44
                Repeater {
                    model: dlg.dialog.buttons || []
                    Button {
                        objectName: "dialogButton_" + index
                        flat: true
                        x: index === 0 ? 0 : parent.width - width
                        contentItem: Text {
                            text: modelData.text
                            font.pixelSize: 20
                            font.weight: 700
                            color: index === 0 ? dlg.dialog.confirmColor : "black"
                        }
                        onClicked: dialogService.pressButton(dlg.dialog.id, index)
                    }
                }
            }
        }
    }
}
