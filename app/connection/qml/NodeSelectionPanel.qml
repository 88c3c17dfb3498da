import QtQuick
import QtQuick.Controls

// Shows the selected region with its flag, name and tier, a spinner while
// a region test or the first pick runs, and leads to the node list.
Column {
    id: panel
    spacing: 0
    readonly property int rev: localisation.revision

    // The panel state of the home screen that shows this panel.
    property var panelState: null

    Row {
        objectName: "nodePanelAdmin"
        visible: panelState.adminLine.name !== undefined
        width: button.width
        height: visible ? 30 : 0
        readonly property color tone: panelState.adminLine.disabled ? "red" : "black"
        Text { width: parent.width / 3; text: panelState.adminLine.name || ""; font.pixelSize: 12; color: parent.tone; horizontalAlignment: Text.AlignHCenter }
        Text { width: parent.width / 3; text: panelState.adminLine.disabled ? "disabled" : ""; font.pixelSize: 12; color: parent.tone; horizontalAlignment: Text.AlignHCenter }
        Text { width: parent.width / 3; text: panelState.adminLine.provider || ""; font.pixelSize: 12; color: parent.tone; horizontalAlignment: Text.AlignHCenter }
    }

    Rectangle {
        id: button
        objectName: "nodePanel"
        width: 320
        height: Math.max(56, middle.implicitHeight + 16)
        radius: 8
        color: "white"
        border.color: "#DDDDDD"

        Item {
            id: leadingPart
            width: 40; height: 40
            anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
            Image {
                id: flagImage
                objectName: "nodePanelFlag"
                anchors.fill: parent
                visible: panelState.hasRegion && status === Image.Ready
                source: panelState.flag
                fillMode: Image.PreserveAspectCrop
            }
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: "#EEEEEE"
                visible: !flagImage.visible && !spinner.visible
                Text {
                    anchors.centerIn: parent
                    text: panelState.hasRegion ? panelState.regionName.substring(0, 2).toUpperCase()
                                          : sharedViews.glyph(panelState.icon("nodes", 0xE894))
                    font.family: panelState.hasRegion ? theme.fontFamily : "Material Icons"
                    font.pixelSize: panelState.hasRegion ? 14 : 22
                    color: theme.primary
                }
            }
            BusyIndicator {
                id: spinner
                objectName: "nodePanelSpinner"
                anchors.fill: parent
                visible: !panelState.hasRegion && panelState.busy
                running: visible
            }
        }

        Column {
            id: middle
            anchors { left: leadingPart.right; right: trailing.left; leftMargin: 20; rightMargin: 20; verticalCenter: parent.verticalCenter }
            Text {
                objectName: "nodePanelText"
                width: parent.width
                text: (panel.rev, panelState.hasRegion ? panelState.regionName : panelState.prompt)
                font.bold: true
                font.pixelSize: panelState.hasRegion ? 15 : (panelState.busy ? 12 : 16)
                maximumLineCount: 4
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                objectName: "nodePanelTier"
                visible: panelState.hasRegion && panelState.tierLabel !== ""
                width: parent.width
                topPadding: 2
                text: panelState.tierLabel
                font.pixelSize: 11
                horizontalAlignment: Text.AlignHCenter
            }
        }

        Rectangle {
            id: trailing
            width: 32; height: 32; radius: 16
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            color: panelState.hasRegion ? "#EEEEEE" : "transparent"
            Text {
                anchors.centerIn: parent
                visible: panelState.hasRegion
                text: sharedViews.glyph(0xE15F)
                font.family: "Material Icons"
                font.pixelSize: 18
            }
        }

        MouseArea { anchors.fill: parent; onClicked: panelState.openNodeList() }
    }
}
