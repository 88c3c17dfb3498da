import QtQuick
import QtQuick.Controls

// Shows the dialog service's open dialogs, topmost last. Each popup belongs
// to one dialog id and is closed only when the service closes that id.
Item {
    id: host

    ListModel { id: open }

    function sync() {
        const wanted = dialogService.dialogs
        const ids = wanted.map(d => d.id)
        for (let i = open.count - 1; i >= 0; --i)
            if (ids.indexOf(open.get(i).dialogId) < 0) open.remove(i)
        for (const d of wanted) {
            let known = false
            for (let i = 0; i < open.count; ++i) known = known || open.get(i).dialogId === d.id
            if (!known) open.append({ dialogId: d.id, dialog: d })
        }
    }

    Connections {
        target: dialogService
        function onDialogsChanged() { host.sync() }
    }
    Component.onCompleted: sync()

    Repeater {
        model: open
        delegate: Item {
          id: slot
          required property int dialogId
          required property var dialog
          Popup {
            id: popup
            readonly property int dialogId: slot.dialogId
            readonly property var dialog: slot.dialog
            objectName: "dialog_" + dialogId
            parent: Overlay.overlay
            modal: true
            visible: true
            closePolicy: Popup.NoAutoClose
            x: 40
            width: host.width - 80
            y: Math.max(24, (host.height - height) / 2)
            padding: 0
            enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 100 } }
            background: Item {}

            Overlay.modal: Rectangle {
                color: "#80000000"
                MouseArea {
                    anchors.fill: parent
                    onClicked: dialogService.dismissRequested(popup.dialogId, false)
                }
            }

            contentItem: Loader {
                focus: true
                source: popup.dialog.kind === "confirm" ? "qrc:/qml/ConfirmDialog.qml" : "qrc:/qml/AppDialog.qml"
                onLoaded: item.dialog = popup.dialog
                Keys.onEscapePressed: dialogService.dismissRequested(popup.dialogId, true)
            }
          }
        }
    }
}
