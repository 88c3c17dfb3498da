pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// Shows the dialog service's open dialogs, topmost last. Each popup belongs
// to one dialog id and is closed only when the service closes that id.
//
// A popup covers the whole window and draws its own barrier: presses on a
// popup's modal layer never reach an item of ours (the overlay takes them),
// so a tap outside the dialog lands on the barrier here, and only the
// topmost popup's barrier can be reached. The barrier is what keeps presses
// from the page, so the popup is not modal: a modal popup opened under the
// snack bar (which stays above dialogs) would get no press at all.
Item {
    id: host

    Repeater {
        id: dialogs
        model: DialogService.open
        delegate: Item {
            id: slot
            required property int index
            required property int dialogId
            required property var dialog
            // Keys go to the dialog on top, also once the one above it closed.
            readonly property bool topmost: slot.index === dialogs.count - 1
            anchors.fill: parent
            onTopmostChanged: if (slot.topmost) popup.forceActiveFocus()

            Popup {
                id: popup
                readonly property int dialogId: slot.dialogId
                objectName: "dialog_" + slot.dialogId
                parent: Overlay.overlay
                modal: false
                dim: false
                focus: true
                visible: true
                closePolicy: Popup.NoAutoClose
                x: 0
                y: 0
                width: slot.width
                height: slot.height
                padding: 0
                enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 100 } }
                background: Item {}

                contentItem: Item {
                    MouseArea {
                        objectName: "dialogBarrier_" + slot.dialogId
                        anchors.fill: parent
                        Accessible.role: Accessible.Pane
                        Accessible.name: qsTr("Outside the dialog")
                        onClicked: DialogService.dismissRequested(slot.dialogId, false)
                        Rectangle {
                            anchors.fill: parent
                            color: slot.dialog.barrierColor || "#80000000"
                        }
                    }
                    Loader {
                        objectName: "dialogPanel_" + slot.dialogId
                        focus: true
                        x: 40
                        width: parent.width - 80
                        // As tall as its content, within the window's insets of 24.
                        height: Math.min(implicitHeight, parent.height - 48)
                        y: Math.max(24, (parent.height - height) / 2)
                        Accessible.role: Accessible.Dialog
                        Accessible.name: slot.dialog.title || ""
                        Keys.onEscapePressed: DialogService.dismissRequested(slot.dialogId, true)
                        Component.onCompleted: setSource(slot.dialog.kind === "confirm" ? "ConfirmDialog.qml" : "AppDialog.qml",
                                                         { dialog: slot.dialog })
                        // Taps on the dialog beside its controls are the
                        // dialog's; the loaded dialog lies over this.
                        MouseArea {
                            anchors.fill: parent
                        }
                    }
                }
            }
        }
    }
}
