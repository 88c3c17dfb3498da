pragma ComponentBehavior: Bound

import QtQuick
import Vesk

// The plan cards of one tab; pulling the list down past its top loads the
// price list again, and the outcome shows above the cards for a while.
// That note is no list header: Qt 6.4 builds a list's header in a context of
// its own, and a file that binds its components to their context (this one)
// then gets no header at all.
Item {
    id: list
    property StoreState store
    // In a build sold through the store, a tap buys through it.
    property StoreProductsState products: null
    property string type: "regular"
    property var cards: []
    readonly property color accent: type === "vip" ? "#D32F2F" : Theme.primary
    readonly property int rev: Localisation.revision
    Accessible.name: type

    Text {
        id: refreshHeader
        objectName: list.objectName + "RefreshHeader"
        width: list.width
        height: visible ? 24 : 0
        visible: list.store !== null && list.store.refreshState !== "" && list.store.refreshState !== "refreshing"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignBottom
        text: !list.store ? "" : (list.rev, Localisation.text(list.store.refreshState === "done" ? "plan_update_success" : "plan_update_failed"))
        Accessible.name: text
    }

    ListView {
        id: view
        objectName: list.objectName + "Cards"
        anchors { left: parent.left; right: parent.right; top: refreshHeader.bottom; bottom: parent.bottom }
        clip: true
        spacing: 10
        topMargin: 10
        model: list.cards
        Accessible.name: list.type
        onDragEnded: if (view.contentY < -80 && list.store) list.store.refresh()

        delegate: Rectangle {
            id: card
            required property int index
            required property var modelData
            objectName: "planCard_" + modelData.pid
            width: view.width - 20
            x: 10
            height: column.implicitHeight + 24
            radius: 10
            border.width: 2
            border.color: modelData.selected ? list.accent : "#E0E0E0"
            Accessible.role: Accessible.Button
            Accessible.name: modelData.name

            Column {
                id: column
                anchors { left: parent.left; right: priceBox.left; top: parent.top; margins: 12 }
                spacing: 4
                Row {
                    spacing: 6
                    Image {
                        objectName: "planBadge_" + card.modelData.pid
                        source: card.modelData.badge
                        width: 20
                        height: 20
                        fillMode: Image.PreserveAspectFit
                        Accessible.name: list.type
                    }
                    Text {
                        objectName: "planName_" + card.modelData.pid
                        text: card.modelData.name
                        color: list.accent
                        font.pixelSize: 17
                        font.weight: 700
                        Accessible.name: text
                    }
                }
                Text {
                    objectName: "planDevices_" + card.modelData.pid
                    text: card.modelData.devices
                    font.pixelSize: 13
                    Accessible.name: text
                }
                Row {
                    spacing: 6
                    Text {
                        objectName: "planDuration_" + card.modelData.pid
                        text: card.modelData.duration
                        font.pixelSize: 13
                        Accessible.name: text
                    }
                    Text {
                        objectName: "planStruckDays_" + card.modelData.pid
                        visible: card.modelData.struckDays !== ""
                        text: card.modelData.struckDays
                        font.strikeout: true
                        color: "grey"
                        font.pixelSize: 13
                        Accessible.name: text
                    }
                }
                Text {
                    objectName: "planBonus_" + card.modelData.pid
                    visible: card.modelData.bonus !== ""
                    text: card.modelData.bonus
                    color: list.accent
                    font.pixelSize: 12
                    Accessible.name: text
                }
            }
            Column {
                id: priceBox
                anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 12 }
                Text {
                    objectName: "planPrice_" + card.modelData.pid
                    text: card.modelData.price
                    font.pixelSize: 20
                    font.weight: 700
                    color: list.accent
                    Accessible.name: text
                }
                Text {
                    objectName: "planListPrice_" + card.modelData.pid
                    visible: card.modelData.listPrice !== ""
                    text: card.modelData.listPrice
                    font.strikeout: true
                    color: "grey"
                    font.pixelSize: 13
                    Accessible.name: text
                }
            }
            Text {
                objectName: "planRibbon_" + card.modelData.pid
                visible: card.modelData.ribbon !== ""
                anchors { right: parent.right; top: parent.top; margins: 4 }
                text: card.modelData.ribbon
                color: "white"
                font.pixelSize: 11
                Accessible.name: text
                Rectangle { z: -1; anchors.fill: parent; anchors.margins: -3; color: list.accent; radius: 4 }
            }
            MouseArea {
                objectName: "planCardArea_" + card.modelData.pid
                anchors.fill: parent
                Accessible.name: card.modelData.name
                onClicked: {
                    if (list.products) list.products.tapCard(list.type, card.index)
                    else if (list.store) list.store.selectCard(list.type, card.index)
                }
            }
        }
    }
}
