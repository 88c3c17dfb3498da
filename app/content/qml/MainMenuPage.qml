pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Vesk

// The main menu: the brand picture as title, the configured groups in a
// scrolling list, and at the bottom the entry that signs in or out.
PageFrame {
    id: page
    objectName: "mainMenuPage"

    required property RoutePage routePage
    readonly property MainMenuState menu: routePage.state as MainMenuState

    titleView: Image {
        objectName: "menuBrandImage"
        source: page.menu.brandSource
        height: 40
        width: 200
        fillMode: Image.PreserveAspectFit
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Brand")
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HintScrollView {
            objectName: "mainMenuList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Repeater {
                model: page.menu.entries
                Item {
                    id: row
                    required property int index
                    required property int kind
                    required property string entryName
                    required property string route
                    required property string title
                    required property bool hasIcon
                    required property int iconCode
                    required property bool iconMirrored
                    required property real iconSize
                    required property real titleSize
                    required property color entryColor
                    required property real padding
                    required property bool tappable
                    required property real dividerHeight
                    width: parent ? parent.width : 0
                    height: kind === MenuEntries.Divider ? dividerHeight : entry.height

                    Item {
                        objectName: row.kind === MenuEntries.Divider ? row.entryName : ""
                        visible: row.kind === MenuEntries.Divider
                        anchors.fill: parent
                        Accessible.ignored: true
                    }
                    MenuRow {
                        id: entry
                        objectName: row.kind === MenuEntries.Entry ? row.entryName : ""
                        visible: row.kind === MenuEntries.Entry
                        width: row.width
                        route: row.route
                        title: row.title
                        hasIcon: row.hasIcon
                        iconCode: row.iconCode
                        iconMirrored: row.iconMirrored
                        iconPixelSize: row.iconSize
                        titlePixelSize: row.titleSize
                        colour: row.entryColor
                        padding: row.padding
                        tappable: row.tappable
                        onTapped: page.menu.openEntry(row.index)
                    }
                }
            }
        }

        Rectangle {
            objectName: "menuBottomDivider"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: "black"
        }

        MenuRow {
            objectName: "menuSignInEntry"
            Layout.fillWidth: true
            route: page.menu.signInRoute
            title: page.menu.signInTitle
            hasIcon: true
            iconCode: page.menu.signInIcon
            iconMirrored: page.menu.signInIconMirrored
            iconPixelSize: page.menu.iconSize
            titlePixelSize: page.menu.titleSize
            colour: Theme.primary
            padding: page.menu.verticalPadding
            tappable: true
            onTapped: page.menu.openSignIn()
        }
    }

    // One entry: icon and title in the entry's colour, at least as tall as
    // a compact list tile, the title centred vertically.
    component MenuRow: Item {
        id: menuRow
        property string route
        property string title
        property bool hasIcon
        property int iconCode
        property bool iconMirrored
        property real iconPixelSize: 24
        property real titlePixelSize: 20
        property color colour
        property real padding
        property bool tappable
        signal tapped()
        height: Math.max(40, Math.max(icon.visible ? icon.implicitHeight : 0, label.visible ? label.implicitHeight : 0) + 2 * menuRow.padding)
        Accessible.role: Accessible.Button
        Accessible.name: menuRow.title

        Glyph {
            id: icon
            objectName: menuRow.objectName + "_icon"
            // A size the configuration brought down to 0 draws nothing.
            readonly property real shownSize: visible ? font.pixelSize : 0
            visible: menuRow.hasIcon && menuRow.iconPixelSize > 0
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            code: menuRow.iconCode
            label: menuRow.title
            font.pixelSize: Math.max(1, menuRow.iconPixelSize)
            color: menuRow.colour
            transform: Scale { xScale: menuRow.iconMirrored ? -1 : 1; origin.x: icon.width / 2 }
        }
        Text {
            id: label
            objectName: menuRow.objectName + "_title"
            anchors { left: parent.left; leftMargin: menuRow.hasIcon ? 72 : 16; right: parent.right; rightMargin: 16 }
            anchors.verticalCenter: parent.verticalCenter
            readonly property real shownSize: visible ? font.pixelSize : 0
            visible: menuRow.titlePixelSize > 0
            text: menuRow.title
            font.pixelSize: Math.max(1, menuRow.titlePixelSize)
            color: menuRow.colour
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        MouseArea {
            anchors.fill: parent
            enabled: menuRow.tappable
            onClicked: menuRow.tapped()
        }
    }
}
