pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesk

// The store: the regular and VIP plans as two tabs of cards, and for the
// selected plan the device stepper, the total and the checkout button.
PageFrame {
    id: page
    objectName: "storePage"
    title: (rev, Localisation.text("store_title"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property StoreState store: routePage.state as StoreState

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Text {
            objectName: "storeNoticeBar"
            visible: page.store.noticeBar !== ""
            Layout.fillWidth: true
            Layout.margins: 8
            text: page.store.noticeBar
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: "#8A6D3B"
            Accessible.name: text
        }

        TabBar {
            id: tabs
            objectName: "storeTabs"
            Layout.fillWidth: true
            currentIndex: page.store.currentTab
            onCurrentIndexChanged: page.store.currentTab = currentIndex
            Accessible.name: page.title
            Repeater {
                model: ["plan_regular", "plan_vip"]
                TabButton {
                    id: tab
                    required property int index
                    required property string modelData
                    objectName: tab.index === 0 ? "storeTabRegular" : "storeTabVip"
                    Accessible.name: (page.rev, Localisation.text(tab.modelData))
                    contentItem: Text {
                        objectName: tab.objectName + "Label"
                        text: (page.rev, Localisation.text(tab.modelData))
                        font.pixelSize: 16
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: tabs.currentIndex === tab.index ? Theme.primary : "black"
                        Accessible.name: text
                    }
                }
            }
        }

        ProgressBar {
            objectName: "storeProgress"
            visible: page.store.loading
            indeterminate: true
            Layout.fillWidth: true
            Accessible.name: qsTr("Loading")
        }

        // A store that has not answered or cannot sell says so in place of the plans.
        Text {
            objectName: "storeProductsStatus"
            visible: page.store.storeProducts !== null && !page.store.storeProducts.showLists
            Layout.fillWidth: true
            Layout.margins: 16
            horizontalAlignment: Text.AlignHCenter
            text: page.store.storeProducts !== null ? page.store.storeProducts.statusText : ""
            wrapMode: Text.Wrap
            font.pixelSize: 15
            Accessible.name: text
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            PlanCardList {
                objectName: "planListRegular"
                store: page.store
                products: page.store.storeProducts
                type: "regular"
                cards: page.store.storeProducts !== null ? page.store.storeProducts.regularCards : page.store.regularCards
            }
            PlanCardList {
                objectName: "planListVip"
                store: page.store
                products: page.store.storeProducts
                type: "vip"
                cards: page.store.storeProducts !== null ? page.store.storeProducts.vipCards : page.store.vipCards
            }
        }

        Rectangle {
            objectName: "checkoutBar"
            visible: page.store.hasSelection
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 112 : 0
            color: "#F5F5F5"

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 10
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "checkoutDeviceLabel"
                        text: page.store.deviceLabel
                        font.pixelSize: 15
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Button {
                        objectName: "deviceMinus"
                        text: "−"
                        enabled: page.store.canDecrease
                        Accessible.name: qsTr("Fewer devices")
                        onClicked: page.store.decrease()
                    }
                    Text {
                        objectName: "deviceCount"
                        text: String(page.store.deviceCount)
                        font.pixelSize: 18
                        horizontalAlignment: Text.AlignHCenter
                        Layout.preferredWidth: 40
                        Accessible.name: text
                    }
                    Button {
                        objectName: "devicePlus"
                        text: "+"
                        enabled: page.store.canIncrease
                        Accessible.name: qsTr("More devices")
                        onClicked: page.store.increase()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "checkoutTotalLabel"
                        text: (page.rev, Localisation.text("checkout_total"))
                        font.pixelSize: 15
                        Accessible.name: text
                    }
                    Text {
                        objectName: "checkoutTotal"
                        text: page.store.totalText
                        font.pixelSize: 20
                        font.weight: 700
                        color: Theme.primary
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Button {
                        id: checkoutButton
                        objectName: "checkoutButton"
                        Accessible.name: (page.rev, Localisation.text("checkout"))
                        background: Rectangle { color: Theme.primary; radius: 8 }
                        contentItem: Text {
                            objectName: "checkoutButtonLabel"
                            text: (page.rev, Localisation.text("checkout"))
                            color: "white"
                            font.pixelSize: 17
                            font.weight: 700
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            Accessible.name: text
                        }
                        onClicked: page.store.checkoutPressed()
                    }
                }
            }
        }
    }
}
