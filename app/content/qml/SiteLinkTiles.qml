import QtQuick
import QtQuick.Controls
import Vesk

// One recommended site: its logo over its title on a light translucent
// tile, 90 wide. A tile with a link shows the link cursor and opens it.
Rectangle {
    id: tile
    required property int index
    required property var site
    property TopSitesState sites: null
    readonly property bool hasLink: tile.site.hasLink === true
    objectName: "siteTile_" + index
    width: 90
    height: column.implicitHeight + 10
    radius: 6
    color: "#14000000"
    Accessible.role: Accessible.Button
    Accessible.name: tile.site.title || ""
    Accessible.onPressAction: if (tile.hasLink && tile.sites) tile.sites.openSite(tile.index)

    Column {
        id: column
        x: 5
        y: 5
        width: parent.width - 10
        spacing: 10
        Item {
            width: parent.width
            height: 80
            Image {
                id: logo
                objectName: "siteLogo_" + tile.index
                anchors.fill: parent
                visible: status === Image.Ready
                source: tile.site.logoSource || ""
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: tile.site.title || ""
            }
            BusyIndicator {
                objectName: "siteLogoLoading_" + tile.index
                anchors.centerIn: parent
                visible: logo.status === Image.Loading
                running: visible
                Accessible.name: qsTr("Loading")
            }
        }
        Text {
            objectName: "siteTitle_" + tile.index
            width: parent.width
            // Laid over two line breaks: the title area is at least three lines.
            text: tile.site.title || ""
            // A title from the feed is never read as markup.
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            height: Math.max(implicitHeight, fontMetrics.height * 3)
            Accessible.name: text
            FontMetrics { id: fontMetrics }
        }
    }
    MouseArea {
        objectName: "siteTileArea_" + tile.index
        anchors.fill: parent
        enabled: tile.hasLink
        // The linter of Debian's Qt 6.4 lacks the Qt namespace's enums.
        cursorShape: tile.hasLink ? Qt.PointingHandCursor : Qt.ArrowCursor // qmllint disable type
        Accessible.role: Accessible.Button
        Accessible.name: tile.Accessible.name
        onClicked: if (tile.sites) tile.sites.openSite(tile.index)
    }
}
