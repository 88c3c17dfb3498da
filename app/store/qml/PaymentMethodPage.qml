pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The payment method dialog's body: one tile per method, the first chosen;
// the pay button closes the dialog with the chosen method's name.
Column {
    id: picker
    property int dialogId: 0
    property var methods: []
    property string title: ""
    property string description: ""
    property bool descriptionAtStart: false
    property string recommendedLabel: ""
    property string payLabel: ""
    property string selected: methods.length > 0 ? methods[0].name : ""

    objectName: "paymentMethodPage"
    width: parent ? parent.width : 360
    spacing: 12

    Text {
        objectName: "paymentMethodTitle"
        width: parent.width
        text: picker.title
        font.pixelSize: 20
        font.weight: 700
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.name: text
    }
    Text {
        objectName: picker.methods.length > 0 ? "paymentMethodDescription" : "paymentMethodEmpty"
        width: parent.width
        text: picker.description
        font.pixelSize: 14
        horizontalAlignment: picker.descriptionAtStart ? Text.AlignLeft : Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.name: text
    }
    ListView {
        objectName: "paymentMethodList"
        visible: picker.methods.length > 0
        width: parent.width
        height: visible ? 250 : 0
        clip: true
        spacing: 8
        model: picker.methods
        Accessible.name: picker.title
        delegate: Rectangle {
            id: tile
            required property var modelData
            objectName: "paymentMethod_" + modelData.name
            width: ListView.view.width
            height: 56
            radius: 8
            border.width: 2
            border.color: picker.selected === modelData.name ? Theme.primary : "#E0E0E0"
            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            Image {
                id: icon
                objectName: "paymentMethodIcon_" + tile.modelData.name
                source: tile.modelData.icon
                width: 38
                height: 38
                fillMode: Image.PreserveAspectFit
                anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                visible: status !== Image.Error
                Accessible.name: tile.modelData.label
            }
            Glyph {
                objectName: "paymentMethodGenericIcon_" + tile.modelData.name
                visible: icon.status === Image.Error
                code: MaterialIcon.Payment
                label: tile.modelData.label
                anchors.centerIn: icon
            }
            Column {
                anchors { left: icon.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "paymentMethodLabel_" + tile.modelData.name
                    text: tile.modelData.label
                    font.pixelSize: 16
                    Accessible.name: text
                }
                Text {
                    objectName: "paymentMethodRecommended_" + tile.modelData.name
                    visible: tile.modelData.recommended === true
                    text: picker.recommendedLabel
                    font.pixelSize: 12
                    color: Theme.primary
                    Accessible.name: text
                }
            }
            MouseArea {
                objectName: "paymentMethodArea_" + tile.modelData.name
                anchors.fill: parent
                Accessible.name: tile.modelData.label
                onClicked: picker.selected = tile.modelData.name
            }
        }
    }
    Button {
        id: pay
        objectName: "paymentMethodPay"
        visible: picker.methods.length > 0
        width: parent.width
        height: 50
        Accessible.name: picker.payLabel
        background: Rectangle { color: Theme.primary; radius: 8 }
        contentItem: Text {
            objectName: "paymentMethodPayLabel"
            text: picker.payLabel
            color: "white"
            font.pixelSize: 20
            font.weight: 700
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        onClicked: DialogService.closeFromContent(picker.dialogId, picker.selected)
    }
}
