pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesk

// The regions of the node list, one tab per service tier; a press on a
// region starts its test, which selects a node.
PageFrame {
    id: page
    objectName: "nodeListScreen"
    title: (rev, Localisation.text("nodes_title"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    // The state the route built for this page, with its arguments.
    readonly property NodeListState listState: routePage.state as NodeListState

    actions: ToolButton {
        objectName: "countryButton"
        visible: page.listState.countryButtonVisible
        Accessible.name: (page.rev, Localisation.text("country_title"))
        contentItem: Glyph {
            objectName: "countryButtonGlyph"
            code: page.listState.icon("country", MaterialIcon.Regions)
            label: (page.rev, Localisation.text("country_title"))
        }
        onClicked: page.listState.openCountryDialog()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: noticeBar
            objectName: "nodesNoticeBar"
            visible: page.listState.noticeBar !== ""
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 42 : 0
            clip: true
            Accessible.role: Accessible.Button
            Accessible.name: marquee.text
            Text {
                id: marquee
                objectName: "nodesNoticeBarText"
                text: page.listState.noticeBar
                font.pixelSize: 16
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: text
                NumberAnimation on x {
                    running: noticeBar.visible
                    loops: Animation.Infinite
                    from: noticeBar.width
                    to: -marquee.implicitWidth - 100
                    duration: Math.max(1, (noticeBar.width + marquee.implicitWidth + 100) / 50 * 1000)
                }
            }
            MouseArea { anchors.fill: parent; onClicked: page.listState.openNoticeLink() }
        }

        TabBar {
            id: tabs
            objectName: "nodeTabs"
            Layout.fillWidth: true
            currentIndex: Math.min(page.listState.initialTab, Math.max(0, page.listState.tabs.count - 1))
            Accessible.name: page.title
            Repeater {
                model: page.listState.tabs
                TabButton {
                    id: tab
                    required property int index
                    required property string label
                    required property string tabName
                    objectName: tabName
                    Accessible.name: label
                    contentItem: Text {
                        objectName: tab.tabName + "_label"
                        text: tab.label
                        font.pixelSize: 16
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: tabs.currentIndex === tab.index ? Theme.primary : "black"
                        Accessible.name: text
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 10

            ProgressBar {
                objectName: "nodeListProgress"
                visible: page.listState.loading
                indeterminate: true
                anchors { left: parent.left; right: parent.right; top: parent.top }
                Accessible.name: qsTr("Loading")
            }

            StackLayout {
                anchors.fill: parent
                currentIndex: tabs.currentIndex
                Repeater {
                    model: page.listState.tabs
                    ListView {
                        id: tierPage
                        required property string tier
                        required property RegionRows regions
                        objectName: "nodeTierPage_" + tier
                        clip: true
                        model: regions
                        delegate: Item {
                            id: row
                            required property int index
                            required property int kind
                            required property string code
                            required property string title
                            required property string flag
                            required property int nodeIndex
                            required property var node
                            required property string rowName
                            required property bool selected
                            required property bool disabled
                            required property bool expanded
                            required property int depth
                            width: tierPage.width
                            height: row.kind === RegionRows.Divider ? 1 : 52

                            Rectangle {
                                visible: row.kind === RegionRows.Divider
                                anchors.fill: parent
                                color: "#DDDDDD"
                            }

                            ItemDelegate {
                                objectName: visible ? row.rowName : ""
                                visible: row.kind === RegionRows.Region
                                x: 16 * row.depth
                                width: row.width - x
                                height: 52
                                highlighted: row.selected
                                Accessible.name: row.title
                                onClicked: {
                                    if (row.nodeIndex >= 0) page.listState.pickNode(tierPage.tier, row.code, row.node)
                                    else page.listState.pickRegion(tierPage.tier, row.code)
                                }
                                contentItem: Row {
                                    spacing: 12
                                    FlagView {
                                        readonly property bool shown: row.kind === RegionRows.Region
                                        code: row.code
                                        label: row.title
                                        name: shown ? row.rowName + "_flag" : ""
                                        source: shown ? row.flag : ""
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Text {
                                        objectName: row.rowName + "_title"
                                        text: row.title
                                        font.pixelSize: 16
                                        font.bold: row.selected
                                        color: row.disabled ? (row.selected ? "#FFC107" : "red") : (row.selected ? Theme.primary : "black")
                                        anchors.verticalCenter: parent.verticalCenter
                                        Accessible.name: text
                                    }
                                }
                            }

                            ItemDelegate {
                                objectName: visible ? row.rowName : ""
                                visible: row.kind === RegionRows.Group
                                x: 16 * row.depth
                                width: row.width - x
                                height: 52
                                Accessible.name: row.title
                                onClicked: tierPage.regions.toggle(row.index)
                                contentItem: Row {
                                    spacing: 12
                                    FlagView {
                                        readonly property bool shown: row.kind === RegionRows.Group
                                        code: row.code
                                        label: row.title
                                        name: shown ? row.rowName + "_flag" : ""
                                        source: shown ? row.flag : ""
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Text {
                                        objectName: row.rowName + "_title"
                                        text: row.title
                                        font.pixelSize: 16
                                        anchors.verticalCenter: parent.verticalCenter
                                        Accessible.name: text
                                    }
                                    Glyph {
                                        objectName: row.rowName + "_arrow"
                                        code: row.expanded ? MaterialIcon.Collapse : MaterialIcon.Expand
                                        label: row.expanded ? qsTr("Collapse") : qsTr("Expand")
                                        font.pixelSize: 20
                                        color: "black"
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    component FlagView: Item {
        id: flagView
        property string code
        property string name
        property string label
        property alias source: img.source
        width: 40; height: 30
        Image {
            id: img
            objectName: flagView.name
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            // The installed flags are 320x240: smoothed down to the tile.
            mipmap: true
            visible: img.status === Image.Ready
            Accessible.role: Accessible.Graphic
            Accessible.name: flagView.label
            onStatusChanged: if (img.status === Image.Error) page.listState.flagFailed(flagView.code)
        }
        Rectangle {
            anchors.fill: parent
            visible: !img.visible
            radius: 4
            color: "#EEEEEE"
            Text {
                objectName: "flagFallback"
                anchors.centerIn: parent
                text: flagView.code.substring(0, 2).toUpperCase()
                font.pixelSize: 12
                Accessible.name: flagView.code
            }
        }
    }
}
