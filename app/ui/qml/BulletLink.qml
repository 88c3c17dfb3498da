import QtQuick

// One link line: a bullet and the text underlined, both in the given
// colour; the text takes the rest of the width. A tap hands the text on as
// the address to open, which its screen opens without an analytics event.
Item {
    id: line
    property string text: ""
    property color colour: "black"
    signal activated(string link)
    objectName: "bulletLink"
    implicitWidth: bullet.implicitWidth + link.implicitWidth
    implicitHeight: Math.max(bullet.height, link.height)
    Accessible.role: Accessible.Link
    Accessible.name: text

    Text {
        id: bullet
        objectName: "bulletLinkBullet"
        text: "\u2022 "
        color: line.colour
        Accessible.role: Accessible.StaticText
        Accessible.name: line.text
    }
    Text {
        id: link
        objectName: "bulletLinkText"
        x: bullet.width
        width: Math.max(0, line.width - bullet.width)
        text: line.text
        color: line.colour
        font.underline: true
        wrapMode: Text.WrapAnywhere
        Accessible.role: Accessible.Link
        Accessible.name: text
        MouseArea {
            objectName: "bulletLinkArea"
            anchors.fill: parent
            Accessible.role: Accessible.Link
            Accessible.name: line.text
            // The linter of Debian's Qt 6.4 lacks the Qt namespace's enums.
            cursorShape: Qt.PointingHandCursor // qmllint disable type
            onClicked: line.activated(line.text)
        }
    }
}
