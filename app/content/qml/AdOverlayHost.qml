import QtQuick
import QtQuick.Controls
import Vesk

// The advertisements laid over everything, each in its dialog presentation:
// full screen on black, framed over a dimmed screen whose taps do nothing,
// or floating with the screen behind left as it is. Above every dialog.
Item {
    id: host

    Repeater {
        model: AdOverlays.open
        delegate: Item {
            id: entry
            required property AdSlotState slotState
            readonly property int mode: slotState.dialogMode
            readonly property bool fullScreen: mode === AdSlotState.FullScreen
            anchors.fill: parent
            Popup {
                id: popup
                objectName: "adOverlay_" + entry.slotState.region
                parent: Overlay.overlay
                z: 1000
                modal: entry.mode !== AdSlotState.Floating
                visible: true
                // A floating ad leaves the screen behind it as it is, its
                // keys as well as its taps: the dialog it floats over keeps
                // its Escape. The others cover the screen and take the keys.
                focus: entry.mode !== AdSlotState.Floating
                closePolicy: Popup.NoAutoClose
                padding: 0
                x: entry.fullScreen ? 0 : 40
                width: entry.fullScreen ? entry.width : entry.width - 80
                height: entry.fullScreen ? entry.height : Math.min(popup.implicitContentHeight, entry.height - 48)
                y: entry.fullScreen ? 0 : Math.max(24, (entry.height - height) / 2)
                enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 100 } }
                background: Rectangle {
                    color: entry.fullScreen ? "black" : "transparent"
                    // The black of a full-screen ad is the ad too.
                    MouseArea {
                        objectName: "adOverlayBackgroundTap"
                        anchors.fill: parent
                        enabled: entry.fullScreen
                        Accessible.role: Accessible.Button
                        Accessible.name: entry.slotState.title
                        onClicked: entry.slotState.tap()
                    }
                }

                // Built in this file's context, where the popup's entry
                // resolves; the linter cannot know where a popup builds it.
                Overlay.modal: Rectangle {
                    color: entry.fullScreen ? "black" : "#8A000000" // qmllint disable unqualified
                    // A tap beside the ad closes nothing.
                    MouseArea {
                        objectName: "adOverlayBackdrop"
                        anchors.fill: parent
                        Accessible.role: Accessible.Pane
                        Accessible.name: entry.slotState.title // qmllint disable unqualified
                    }
                }

                contentItem: AdSlot {
                    objectName: "adOverlaySlot_" + entry.slotState.region
                    slotState: entry.slotState
                    coverHeight: entry.fullScreen ? entry.height : 0
                    focus: true
                    Keys.onEscapePressed: entry.slotState.dismiss()
                }
            }
        }
    }
}
