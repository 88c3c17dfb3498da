import QtQuick
import QtQuick.Window
import Vesk

// The banner of a host's region pinned at a screen's edge, on a black band:
// drawn only while the host keeps an ad that asks to be anchored, at most
// 15 % of the window high and never more than 90.
Rectangle {
    id: banner
    property AdBannerHost host: null
    readonly property AdSlotState slotState: host ? host.slotState : null
    readonly property bool shown: host !== null && host.anchored && slotState !== null
    readonly property real maxHeight: slotState ? slotState.maxAnchoredHeight(banner.Window.height) : 90
    objectName: "anchoredAdBanner"
    visible: shown
    height: shown ? Math.min(ad.implicitHeight, maxHeight) : 0
    color: "black"
    clip: true
    Accessible.role: Accessible.Pane
    Accessible.name: shown ? banner.slotState.title : ""

    AdSlot {
        id: ad
        objectName: "anchoredAdSlot"
        width: banner.width
        slotState: banner.shown ? banner.slotState : null
        coverHeight: banner.maxHeight
    }
}
