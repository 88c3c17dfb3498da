pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The generic dialog: icon, title, messages (HTML or text) with dividers,
// the dismiss button, the do-not-show-again row and the caller's button.
Rectangle {
    id: dlg
    property var dialog: ({})
    property bool doNotShowAgain: dialog.doNotShowAgain === true
    objectName: "appDialog"
    color: dialog.transparent ? "transparent" : "white"
    radius: 8
    // The host keeps it within the window.
    implicitHeight: column.implicitHeight + 48

    function toggleDoNotShowAgain() {
        dlg.doNotShowAgain = !dlg.doNotShowAgain
        DialogService.toggleDoNotShowAgain(dlg.dialog.id)
    }

    HintScrollView {
        anchors.fill: parent
        padding: 24
        Column {
            id: column
            width: parent.width
            spacing: 8

            Item {
                id: icon
                readonly property string kind: !dlg.dialog.contentSource && dlg.dialog.icon ? dlg.dialog.icon.kind : "none"
                visible: kind !== "none"
                anchors.horizontalCenter: parent.horizontalCenter
                implicitWidth: glyphIcon.visible ? glyphIcon.implicitWidth : imageIcon.visible ? imageIcon.width : progressIcon.implicitWidth
                implicitHeight: glyphIcon.visible ? glyphIcon.implicitHeight : imageIcon.visible ? imageIcon.height : progressIcon.implicitHeight
                Glyph {
                    id: glyphIcon
                    objectName: "dialogIcon"
                    visible: icon.kind === "glyph"
                    code: visible ? dlg.dialog.icon.codePoint : 0
                    label: dlg.dialog.title || ""
                    font.pixelSize: visible ? dlg.dialog.icon.size : 24
                    color: visible ? dlg.dialog.icon.color : "transparent"
                }
                Image {
                    id: imageIcon
                    visible: icon.kind === "image"
                    source: visible ? dlg.dialog.icon.source : ""
                    width: 60
                    height: 60
                    fillMode: Image.PreserveAspectFit
                }
                BusyIndicator {
                    id: progressIcon
                    objectName: "dialogSpinner"
                    visible: icon.kind === "progress"
                    running: visible
                    Accessible.name: qsTr("Working")
                }
            }
            Text {
                objectName: "dialogTitle"
                visible: !dlg.dialog.contentSource && !!dlg.dialog.title
                width: parent.width
                text: dlg.dialog.title || ""
                font.pixelSize: 26
                font.weight: 700
                color: dlg.dialog.titleColor || Theme.primary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Repeater {
                model: dlg.dialog.contentSource ? [] : (dlg.dialog.messages || [])
                Column {
                    id: message
                    required property var modelData
                    required property int index
                    width: column.width
                    Text {
                        objectName: message.modelData.html ? "" : "dialogMessage_" + message.index
                        visible: !message.modelData.html
                        width: parent.width
                        text: visible ? message.modelData.text : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        color: dlg.dialog.messageColor
                        horizontalAlignment: dlg.dialog.alignStart ? Text.AlignLeft : Text.AlignHCenter
                        wrapMode: Text.Wrap
                        Accessible.name: text
                    }
                    // HTML goes the way of every notice: its pictures come
                    // through the image cache, its links through the URL opener.
                    NoticeHtml {
                        objectName: message.modelData.html ? "dialogMessage_" + message.index : ""
                        visible: message.modelData.html === true
                        rendering: visible
                        width: parent.width
                        html: visible ? message.modelData.text : ""
                        styleOverrides: message.modelData.style || ({})
                    }
                    Item {
                        visible: message.index < (dlg.dialog.messages || []).length - 1
                        width: parent.width
                        height: visible ? 40 : 0
                        Rectangle { anchors.centerIn: parent; width: parent.width; height: 2; color: Theme.primary }
                    }
                }
            }
            Loader {
                id: content
                width: parent.width
                active: !!dlg.dialog.contentSource
                Component.onCompleted: if (content.active) content.setSource(dlg.dialog.contentSource, dlg.dialog.contentProperties)
            }
            Button {
                id: dismissButton
                readonly property string label: dlg.dialog.buttons && dlg.dialog.buttons.length > 0 ? dlg.dialog.buttons[0].text : ""
                objectName: "dialogDismiss"
                visible: dlg.dialog.hasDismiss === true
                anchors.horizontalCenter: parent.horizontalCenter
                width: dlg.dialog.dismissFullWidth ? parent.width : implicitWidth
                height: 50
                Accessible.name: label
                background: Rectangle { color: Theme.primary; radius: 8 }
                contentItem: Text {
                    objectName: "dialogDismissLabel"
                    text: dismissButton.label
                    font.pixelSize: 20
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.name: text
                }
                onClicked: DialogService.pressButton(dlg.dialog.id, 0)
            }
            Row {
                objectName: "doNotShowAgainRow"
                visible: dlg.dialog.hasDoNotShowAgain === true
                anchors.horizontalCenter: parent.horizontalCenter
                CheckBox {
                    objectName: "doNotShowAgainBox"
                    checked: dlg.doNotShowAgain
                    Accessible.name: doNotShowAgainLabel.text
                    onToggled: dlg.toggleDoNotShowAgain()
                }
                Text {
                    id: doNotShowAgainLabel
                    objectName: "doNotShowAgainLabel"
                    text: dlg.dialog.doNotShowAgainLabel || ""
                    font.pixelSize: 14
                    color: "black"
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: text
                    MouseArea {
                        anchors.fill: parent
                        // The linter of Debian's Qt 6.4 lacks the Qt namespace's enums.
                        cursorShape: Qt.PointingHandCursor // qmllint disable type
                        onClicked: dlg.toggleDoNotShowAgain()
                    }
                }
            }
            Button {
                objectName: "dialogExtra"
                visible: dlg.dialog.hasExtra === true
                anchors.horizontalCenter: parent.horizontalCenter
                width: dlg.dialog.extraFullWidth === true ? parent.width : implicitWidth
                height: dlg.dialog.extraFullWidth === true ? 50 : implicitHeight
                text: dlg.dialog.buttons && dlg.dialog.buttons.length > 0 ? dlg.dialog.buttons[dlg.dialog.buttons.length - 1].text : ""
                Accessible.name: text
                onClicked: DialogService.pressButton(dlg.dialog.id, dlg.dialog.buttons.length - 1)
            }
        }
    }

    Glyph {
        objectName: "dialogCloseIcon"
        visible: dlg.dialog.closeIcon === true
        anchors { top: parent.top; right: parent.right; margins: 4 }
        code: MaterialIcon.DialogClose
        label: qsTr("Close")
        font.pixelSize: 30
        color: "#F8B500"
        Accessible.role: Accessible.Button
        Accessible.onPressAction: DialogService.closeIconPressed(dlg.dialog.id)
        MouseArea { anchors.fill: parent; onClicked: DialogService.closeIconPressed(dlg.dialog.id) }
    }
}
