import QtQuick
import Vesk

// One advertisement: its picture or its text, the whole of it a tap area,
// and for a dialog the dismiss control in the top-right corner. Everything
// it shows and does lives in its AdSlotState.
Item {
    id: adSlot
    property AdSlotState slotState: null
    // The box an ad with "cover" fills; none: the ad's own size.
    property real coverHeight: 0
    readonly property bool present: slotState !== null
    readonly property int kind: present ? slotState.content : AdSlotState.None
    readonly property bool covers: present && slotState.cover && coverHeight > 0
    objectName: "adSlot"
    implicitWidth: 390
    implicitHeight: kind === AdSlotState.Image ? picture.height : kind === AdSlotState.Text ? textBox.height : 0
    Accessible.role: Accessible.Button
    Accessible.name: present ? adSlot.slotState.title : ""

    MouseArea {
        id: tapArea
        objectName: "adTapArea"
        anchors.fill: parent
        enabled: adSlot.present
        // The linter of Debian's Qt 6.4 lacks the Qt namespace's enums.
        cursorShape: adSlot.present && adSlot.slotState.hasLink ? Qt.PointingHandCursor : Qt.ArrowCursor // qmllint disable type
        Accessible.role: Accessible.Button
        Accessible.name: adSlot.Accessible.name
        onClicked: adSlot.slotState.tap()
    }

    Image {
        id: picture
        objectName: "adImage"
        visible: adSlot.kind === AdSlotState.Image && status === Image.Ready
        source: adSlot.kind === AdSlotState.Image ? adSlot.slotState.imageSource : ""
        asynchronous: true
        fillMode: adSlot.covers ? Image.PreserveAspectCrop : Image.PreserveAspectFit
        anchors.horizontalCenter: parent.horizontalCenter
        width: adSlot.covers ? adSlot.width : Math.min(implicitWidth, adSlot.width)
        height: adSlot.covers ? adSlot.coverHeight : implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
        Accessible.role: Accessible.Graphic
        Accessible.name: adSlot.Accessible.name
        onStatusChanged: if (status === Image.Error) adSlot.slotState.imageFailed()
    }

    Rectangle {
        id: textBox
        objectName: "adTextBox"
        visible: adSlot.kind === AdSlotState.Text
        width: adSlot.width
        height: adSlot.present && adSlot.slotState.dialog ? Math.max(45, notice.implicitHeight) : notice.implicitHeight
        color: "white"
        NoticeHtml {
            id: notice
            objectName: "adText"
            width: parent.width
            html: adSlot.kind === AdSlotState.Text ? adSlot.slotState.body : ""
            rendering: adSlot.kind === AdSlotState.Text
            opensLinks: false
            onLinkActivated: (link) => adSlot.slotState.openBodyLink(link)
            styleOverrides: ({ "body": "font-size: 16px; line-height: 138%; margin: 0px; color: #000000; background-color: #FFFFFF;" })
        }
    }

    Rectangle {
        id: dismissControl
        objectName: "adDismiss"
        visible: adSlot.present && adSlot.slotState.dialog
        anchors { top: parent.top; right: parent.right; margins: 10 }
        width: Math.max(27, dismissRow.implicitWidth + 10)
        height: Math.max(27, dismissRow.implicitHeight + 10)
        color: "white"
        Accessible.role: Accessible.Button
        Accessible.name: closeGlyph.visible ? Localisation.text("ads_close") : dismissText.text
        Row {
            id: dismissRow
            anchors.centerIn: parent
            spacing: 2
            Text {
                id: dismissText
                objectName: "adDismissText"
                visible: text !== ""
                text: adSlot.present ? adSlot.slotState.dismissText : ""
                font.pixelSize: 14
                color: "black"
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: text
            }
            Glyph {
                id: closeGlyph
                objectName: "adCloseGlyph"
                visible: adSlot.present && adSlot.slotState.closeGlyph
                code: MaterialIcon.Close
                label: Localisation.text("ads_close")
                font.pixelSize: 17
                color: "black"
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            objectName: "adDismissArea"
            anchors.fill: parent
            Accessible.role: Accessible.Button
            Accessible.name: dismissControl.Accessible.name
            onClicked: adSlot.slotState.dismiss()
        }
    }
}
