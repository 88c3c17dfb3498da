import QtQuick
import Vesk

// One card of the settings and country pages: a bold title, an optional
// subtitle, and at the end a chevron or the card's own control.
Rectangle {
    id: card
    property string title
    property string subtitle
    property color subtitleColour: "#757575"
    property bool chevron: false
    property bool tappable: chevron
    default property alias trailing: trailingSlot.data
    signal tapped()

    width: parent ? parent.width : 0
    implicitHeight: Math.max(64, texts.implicitHeight + 24)
    radius: 8
    color: "white"
    border.color: "#E0E0E0"
    Accessible.role: card.tappable ? Accessible.Button : Accessible.Grouping
    Accessible.name: card.title

    MouseArea {
        anchors.fill: parent
        enabled: card.tappable
        onClicked: card.tapped()
    }

    Column {
        id: texts
        anchors { left: parent.left; leftMargin: 16; right: trailingArea.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 4
        Text {
            objectName: card.objectName + "_title"
            width: parent.width
            text: card.title
            font.pixelSize: 16
            font.weight: 700
            color: "black"
            wrapMode: Text.Wrap
            Accessible.name: text
        }
        Text {
            objectName: card.objectName + "_subtitle"
            visible: card.subtitle !== ""
            width: parent.width
            text: card.subtitle
            font.pixelSize: 14
            color: card.subtitleColour
            wrapMode: Text.Wrap
            Accessible.name: text
        }
    }

    Item {
        id: trailingArea
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        width: Math.max(chevronGlyph.visible ? chevronGlyph.implicitWidth : 0, trailingSlot.implicitWidth)
        height: Math.max(chevronGlyph.implicitHeight, trailingSlot.implicitHeight)
        Glyph {
            id: chevronGlyph
            objectName: card.objectName + "_chevron"
            visible: card.chevron
            anchors.centerIn: parent
            code: MaterialIcon.Forward
            label: card.title
            color: "#757575"
        }
        Row {
            id: trailingSlot
            anchors.centerIn: parent
        }
    }
}
