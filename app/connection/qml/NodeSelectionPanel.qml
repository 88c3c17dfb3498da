import QtQuick
import QtQuick.Controls
import Vesk

// Shows the selected region with its flag, name and tier, a spinner while
// a region test or the first pick runs, and leads to the node list.
Column {
    id: panel
    spacing: 0
    readonly property int rev: Localisation.revision

    // The panel state of the home screen that shows this panel.
    required property NodeSelectionPanelState panelState

    Row {
        id: adminRow
        objectName: "nodePanelAdmin"
        visible: panel.panelState.hasAdminLine
        width: button.width
        height: visible ? 30 : 0
        readonly property color tone: panel.panelState.adminNodeDisabled ? "red" : "black"
        Text {
            objectName: "nodePanelAdminName"
            width: adminRow.width / 3
            text: panel.panelState.adminNodeName
            font.pixelSize: 12
            color: adminRow.tone
            horizontalAlignment: Text.AlignHCenter
            Accessible.name: text
        }
        Text {
            objectName: "nodePanelAdminDisabled"
            width: adminRow.width / 3
            text: panel.panelState.adminNodeDisabled ? "disabled" : ""
            font.pixelSize: 12
            color: adminRow.tone
            horizontalAlignment: Text.AlignHCenter
            Accessible.name: text
        }
        Text {
            objectName: "nodePanelAdminProvider"
            width: adminRow.width / 3
            text: panel.panelState.adminNodeProvider
            font.pixelSize: 12
            color: adminRow.tone
            horizontalAlignment: Text.AlignHCenter
            Accessible.name: text
        }
    }

    Rectangle {
        id: button
        objectName: "nodePanel"
        width: 320
        height: Math.max(56, middle.implicitHeight + 16)
        radius: 8
        color: "white"
        border.color: "#DDDDDD"
        Accessible.role: Accessible.Button
        Accessible.name: panelText.text
        Accessible.onPressAction: panel.panelState.openNodeList()

        Item {
            id: leadingPart
            width: 40; height: 40
            anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
            Image {
                id: flagImage
                objectName: "nodePanelFlag"
                anchors.fill: parent
                visible: panel.panelState.hasRegion && flagImage.status === Image.Ready
                source: panel.panelState.flag
                mipmap: true
                fillMode: Image.PreserveAspectCrop
                Accessible.role: Accessible.Graphic
                Accessible.name: panel.panelState.regionName
                onStatusChanged: if (flagImage.status === Image.Error) panel.panelState.flagFailed()
            }
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: "#EEEEEE"
                visible: !flagImage.visible && !spinner.visible
                Text {
                    objectName: "nodePanelBadge"
                    anchors.centerIn: parent
                    text: panel.panelState.hasRegion ? panel.panelState.regionName.substring(0, 2).toUpperCase()
                                                     : SharedViews.glyph(panel.panelState.icon("nodes", MaterialIcon.Regions))
                    font.family: panel.panelState.hasRegion ? Theme.fontFamily : "Material Icons"
                    font.pixelSize: panel.panelState.hasRegion ? 14 : 22
                    color: Theme.primary
                    Accessible.name: panel.panelState.hasRegion ? panel.panelState.regionName : panel.panelState.prompt
                }
            }
            BusyIndicator {
                id: spinner
                objectName: "nodePanelSpinner"
                anchors.fill: parent
                visible: !panel.panelState.hasRegion && panel.panelState.busy
                running: visible
                Accessible.name: panel.panelState.prompt
            }
        }

        Column {
            id: middle
            anchors { left: leadingPart.right; right: trailing.left; leftMargin: 20; rightMargin: 20; verticalCenter: parent.verticalCenter }
            Text {
                id: panelText
                objectName: "nodePanelText"
                width: parent.width
                text: (panel.rev, panel.panelState.hasRegion ? panel.panelState.regionName : panel.panelState.prompt)
                font.bold: true
                font.pixelSize: panel.panelState.hasRegion ? 15 : (panel.panelState.busy ? 12 : 16)
                maximumLineCount: 4
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                Accessible.name: text
            }
            Text {
                objectName: "nodePanelTier"
                visible: panel.panelState.hasRegion && panel.panelState.tierLabel !== ""
                width: parent.width
                topPadding: 2
                text: panel.panelState.tierLabel
                font.pixelSize: 11
                horizontalAlignment: Text.AlignHCenter
                Accessible.name: text
            }
        }

        Rectangle {
            id: trailing
            width: 32; height: 32; radius: 16
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            color: panel.panelState.hasRegion ? "#EEEEEE" : "transparent"
            Glyph {
                objectName: "nodePanelArrow"
                anchors.centerIn: parent
                visible: panel.panelState.hasRegion
                code: MaterialIcon.Forward
                label: qsTr("Choose a region")
                font.pixelSize: 18
                color: "black"
            }
        }

        MouseArea { anchors.fill: parent; onClicked: panel.panelState.openNodeList() }
    }
}
