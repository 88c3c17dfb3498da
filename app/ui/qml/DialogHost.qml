import QtQuick
import QtQuick.Controls
import Vesk

// Shows the dialog service's open dialogs, topmost last. Each popup belongs
// to one dialog id and is closed only when the service closes that id.
Item {
    id: host

    Repeater {
        model: DialogService.open
        delegate: Item {
            id: slot
            required property int dialogId
            required property var dialog
            anchors.fill: parent
            Popup {
                id: popup
                readonly property int dialogId: slot.dialogId
                readonly property color barrier: slot.dialog.barrierColor || "#80000000"
                objectName: "dialog_" + slot.dialogId
                parent: Overlay.overlay
                modal: true
                visible: true
                closePolicy: Popup.NoAutoClose
                x: 40
                width: slot.width - 80
                y: Math.max(24, (slot.height - popup.height) / 2)
                padding: 0
                enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 100 } }
                background: Item {}

                // The popup builds its modal layer in this file's context, where
                // the popup's id resolves; the linter cannot know where a
                // component given to a popup is built.
                Overlay.modal: Rectangle {
                    color: popup.barrier // qmllint disable unqualified
                    MouseArea {
                        anchors.fill: parent
                        onClicked: DialogService.dismissRequested(popup.dialogId, false) // qmllint disable unqualified
                    }
                }

                contentItem: Loader {
                    focus: true
                    Accessible.role: Accessible.Dialog
                    Accessible.name: slot.dialog.title || ""
                    Keys.onEscapePressed: DialogService.dismissRequested(slot.dialogId, true)
                    Component.onCompleted: setSource(slot.dialog.kind === "confirm" ? "ConfirmDialog.qml" : "AppDialog.qml",
                                                     { dialog: slot.dialog })
                }
            }
        }
    }
}
