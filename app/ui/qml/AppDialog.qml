import QtQuick
import QtQuick.Controls

// The generic dialog: icon, title, messages (HTML or text) with dividers,
// the dismiss button, the do-not-show-again row and the caller's button.
Rectangle {
    id: dlg
    property var dialog: ({})
    property bool doNotShowAgain: dialog.doNotShowAgain === true
    objectName: "appDialog"
    color: dialog.transparent ? "transparent" : "white"
    radius: 8
    implicitHeight: Math.min(column.implicitHeight + 48, 720 - 48)

    HintScrollView {
        anchors.fill: parent
        padding: 24
        Column {
            id: column
            width: parent.width
            spacing: 8

            Loader {
                anchors.horizontalCenter: parent.horizontalCenter
                active: !dlg.dialog.contentSource && dlg.dialog.icon && dlg.dialog.icon.kind !== "none"
                sourceComponent: !dlg.dialog.icon ? null
                               : dlg.dialog.icon.kind === "glyph" ? glyphIcon
                               : dlg.dialog.icon.kind === "image" ? imageIcon : progressIcon
            }
            Text {
                objectName: "dialogTitle"
                visible: !dlg.dialog.contentSource && !!dlg.dialog.title
                width: parent.width
                text: dlg.dialog.title || ""
                font.pixelSize: 26
                font.weight: 700
                color: dlg.dialog.titleColor || theme.primary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Repeater {
                model: dlg.dialog.contentSource ? [] : (dlg.dialog.messages || [])
                Column {
                    width: column.width
                    Text {
                        objectName: "dialogMessage_" + index
                        width: parent.width
                        text: modelData.text
                        textFormat: modelData.html ? Text.RichText : Text.PlainText
                        font.pixelSize: 16
                        lineHeight: modelData.html ? 1.38 : 1.0
                        color: dlg.dialog.messageColor
                        horizontalAlignment: dlg.dialog.alignStart ? Text.AlignLeft : Text.AlignHCenter
                        wrapMode: Text.Wrap
                        // The text was sanitised by the dialog service; a tapped link is logged and opened.
                        onLinkActivated: (link) => notices.openLink(link)
                    }
                    Item {
                        visible: index < (dlg.dialog.messages || []).length - 1
                        width: parent.width
                        height: visible ? 40 : 0
                        Rectangle { anchors.centerIn: parent; width: parent.width; height: 2; color: theme.primary }
                    }
                }
            }
            Loader {
                width: parent.width
                active: !!dlg.dialog.contentSource
                source: dlg.dialog.contentSource || ""
            }
            Button {
                objectName: "dialogDismiss"
                visible: dlg.dialog.hasDismiss === true
                anchors.horizontalCenter: parent.horizontalCenter
                width: dlg.dialog.dismissFullWidth ? parent.width : implicitWidth
                height: 50
                background: Rectangle { color: theme.primary; radius: 8 }
                contentItem: Text {
                    text: dlg.dialog.buttons && dlg.dialog.buttons.length > 0 ? dlg.dialog.buttons[0].text : ""
                    font.pixelSize: 20
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: dialogService.pressButton(dlg.dialog.id, 0)
            }
            Row {
                objectName: "doNotShowAgainRow"
                visible: dlg.dialog.hasDoNotShowAgain === true
                anchors.horizontalCenter: parent.horizontalCenter
                CheckBox {
                    checked: dlg.doNotShowAgain
                    onToggled: { dlg.doNotShowAgain = !dlg.doNotShowAgain; dialogService.toggleDoNotShowAgain(dlg.dialog.id) }
                }
                Text {
                    text: dlg.dialog.doNotShowAgainLabel || ""
                    font.pixelSize: 14
                    color: "black"
                    anchors.verticalCenter: parent.verticalCenter
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: { dlg.doNotShowAgain = !dlg.doNotShowAgain; dialogService.toggleDoNotShowAgain(dlg.dialog.id) }
                    }
                }
            }
            Button {
                objectName: "dialogExtra"
                visible: dlg.dialog.hasExtra === true
                anchors.horizontalCenter: parent.horizontalCenter
                text: dlg.dialog.buttons && dlg.dialog.buttons.length > 0 ? dlg.dialog.buttons[dlg.dialog.buttons.length - 1].text : ""
                onClicked: dialogService.pressButton(dlg.dialog.id, dlg.dialog.buttons.length - 1)
            }
        }
    }

    Text {
        objectName: "dialogCloseIcon"
        visible: dlg.dialog.closeIcon === true
        anchors { top: parent.top; right: parent.right; margins: 4 }
        text: sharedViews.glyph(0xE139)
        font.family: "Material Icons"
        font.pixelSize: 30
        color: "#F8B500"
        MouseArea { anchors.fill: parent; onClicked: dialogService.closeIconPressed(dlg.dialog.id) }
    }

    Component {
        id: glyphIcon
        Text {
            text: sharedViews.glyph(dlg.dialog.icon.codePoint)
            font.family: "Material Icons"
            font.pixelSize: dlg.dialog.icon.size
            color: dlg.dialog.icon.color
        }
    }
    Component {
        id: imageIcon
        Image { source: dlg.dialog.icon.source; width: 60; height: 60; fillMode: Image.PreserveAspectFit }
    }
    Component {
        id: progressIcon
        BusyIndicator { objectName: "dialogSpinner"; running: true }
    }
}
