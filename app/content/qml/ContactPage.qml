pragma ComponentBehavior: Bound

import QtQuick
import Vesk

// The contact screen: a tile per contact menu item in rows that wrap,
// spaced evenly along each row, followed by three empty fillers.
PageFrame {
    id: page
    objectName: "contactPage"
    title: (rev, Localisation.text("contact_title"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property ContactState contact: routePage.state as ContactState

    HintScrollView {
        id: scroll
        anchors.fill: parent
        padding: 20

        Grid {
            objectName: "contactGrid"
            readonly property real available: scroll.width - 2 * scroll.padding
            width: available
            columns: page.contact.columns(available)
            leftPadding: page.contact.columnSpacing(available)
            columnSpacing: leftPadding
            rowSpacing: page.contact.rowSpacing

            Repeater {
                model: page.contact.tiles
                delegate: Item {
                    id: cell
                    required property int index
                    required property string title
                    required property int codePoint
                    required property bool mirrored
                    required property color tileColor
                    required property real fontSize
                    required property bool tappable
                    width: page.contact.cellWidth
                    height: tile.height + 30
                    Accessible.role: Accessible.Button
                    Accessible.name: cell.title
                    Accessible.onPressAction: page.contact.openTile(cell.index)

                    Column {
                        id: tile
                        objectName: "contactTile_" + cell.index
                        x: 15
                        y: 15
                        width: page.contact.tileWidth
                        spacing: 15
                        Rectangle {
                            objectName: "contactTileIcon_" + cell.index
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 65
                            height: 65
                            radius: 12
                            color: "transparent"
                            border.width: 5
                            border.color: cell.tileColor
                            Glyph {
                                objectName: "contactTileGlyph_" + cell.index
                                anchors.centerIn: parent
                                visible: cell.codePoint !== 0
                                code: cell.codePoint
                                label: cell.title
                                font.pixelSize: 40
                                color: cell.tileColor
                                transform: Scale { xScale: cell.mirrored ? -1 : 1; origin.x: 20 }
                            }
                        }
                        Text {
                            objectName: "contactTileTitle_" + cell.index
                            width: parent.width
                            text: cell.title
                            font.pixelSize: cell.fontSize
                            font.weight: 700
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            Accessible.name: text
                        }
                    }
                    MouseArea {
                        objectName: "contactTileArea_" + cell.index
                        anchors.fill: parent
                        enabled: cell.tappable
                        onClicked: page.contact.openTile(cell.index)
                    }
                }
            }
            Repeater {
                model: 3
                delegate: Item {
                    required property int index
                    objectName: "contactFiller_" + index
                    width: page.contact.cellWidth
                    height: 1
                }
            }
        }
    }
}
