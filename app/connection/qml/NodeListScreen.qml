import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The regions of the node list, one tab per service tier; a press on a
// region starts its test, which selects a node.
PageFrame {
    id: page
    objectName: "nodeListScreen"
    title: (rev, localisation.text("nodes_title"))
    actions: listState.countryButtonVisible ? [countryButton] : []
    readonly property int rev: localisation.revision

    // The state the route built for this page, with its arguments.
    readonly property var listState: routePage ? routePage.state : null

    Component {
        id: countryButton
        ToolButton {
            objectName: "countryButton"
            contentItem: Text {
                text: sharedViews.glyph(listState.icon("country", 0xE80B))
                font.family: "Material Icons"; font.pixelSize: 24; color: theme.primary
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
            onClicked: listState.openCountryDialog()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: noticeBar
            objectName: "nodesNoticeBar"
            visible: listState.noticeBar !== ""
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 42 : 0
            clip: true
            Text {
                id: marquee
                text: listState.noticeBar
                font.pixelSize: 16
                anchors.verticalCenter: parent.verticalCenter
                NumberAnimation on x {
                    running: noticeBar.visible
                    loops: Animation.Infinite
                    from: noticeBar.width
                    to: -marquee.implicitWidth - 100
                    duration: Math.max(1, (noticeBar.width + marquee.implicitWidth + 100) / 50 * 1000)
                }
            }
            MouseArea { anchors.fill: parent; onClicked: listState.openNoticeLink() }
        }

        TabBar {
            id: tabs
            objectName: "nodeTabs"
            Layout.fillWidth: true
            currentIndex: Math.min(listState.initialTab, Math.max(0, listState.tabs.length - 1))
            Repeater {
                model: listState.tabs
                TabButton {
                    objectName: modelData.objectName
                    contentItem: Text {
                        text: modelData.label
                        font.pixelSize: 16
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: tabs.currentIndex === index ? theme.primary : "black"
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
                visible: listState.loading
                indeterminate: true
                anchors { left: parent.left; right: parent.right; top: parent.top }
            }

            StackLayout {
                anchors.fill: parent
                currentIndex: tabs.currentIndex
                Repeater {
                    model: listState.tabs
                    ListView {
                        id: tierPage
                        objectName: "nodeTierPage_" + modelData.tier
                        readonly property string tier: modelData.tier
                        clip: true
                        model: (listState.revision, page.rev, listState.rows(tier))
                        delegate: Loader {
                            width: tierPage.width
                            readonly property var entry: modelData
                            readonly property string tier: tierPage.tier
                            sourceComponent: entry.kind === "group" ? groupRow
                                           : entry.kind === "divider" ? dividerRow : regionRow
                        }
                    }
                }
            }
        }
    }

    Component {
        id: dividerRow
        Rectangle { height: 1; color: "#DDDDDD" }
    }

    Component {
        id: regionRow
        ItemDelegate {
            property var entry: parent && parent.entry ? parent.entry : ({})
            property string tier: parent && parent.tier ? parent.tier : ""
            objectName: entry.objectName || ""
            height: 52
            highlighted: entry.selected
            onClicked: listState.pickRegion(tier, entry.code, entry.nodeId || "")
            contentItem: Row {
                spacing: 12
                FlagView { code: entry.code || ""; source: entry.flag || ""; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: entry.title
                    font.pixelSize: 16
                    font.bold: entry.selected
                    color: entry.disabled ? (entry.selected ? "#FFC107" : "red") : (entry.selected ? theme.primary : "black")
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    Component {
        id: groupRow
        Column {
            id: group
            property var entry: parent && parent.entry ? parent.entry : ({})
            property string tier: parent && parent.tier ? parent.tier : ""
            property bool expanded: entry.expanded === true
            ItemDelegate {
                objectName: group.entry.objectName || ""
                width: group.width
                height: 52
                onClicked: group.expanded = !group.expanded
                contentItem: Row {
                    spacing: 12
                    FlagView { code: group.entry.title || ""; source: group.entry.flag || ""; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: group.entry.title || ""; font.pixelSize: 16; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: sharedViews.glyph(group.expanded ? 0xE5CE : 0xE5CF)
                        font.family: "Material Icons"; font.pixelSize: 20
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            Repeater {
                model: group.expanded ? group.entry.children : []
                Loader {
                    width: group.width
                    readonly property var entry: modelData
                    readonly property string tier: group.tier
                    sourceComponent: modelData.kind === "group" ? groupRow : regionRow
                    x: 16
                }
            }
        }
    }

    component FlagView: Item {
        property string code
        property alias source: img.source
        width: 40; height: 30
        Image { id: img; anchors.fill: parent; fillMode: Image.PreserveAspectFit; visible: status === Image.Ready }
        Rectangle {
            anchors.fill: parent
            visible: !img.visible
            radius: 4
            color: "#EEEEEE"
            Text { anchors.centerIn: parent; text: code.substring(0, 2).toUpperCase(); font.pixelSize: 12 }
        }
    }
}
