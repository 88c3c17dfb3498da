import QtQuick
import QtQuick.Controls
import Vesk

// The frame nearly every screen is built in: the brand app bar with the
// host-repair buttons, and the page body on the background colour. A page
// puts its own items into the bar's slots: leading (in place of the back
// button), titleView (in place of the title) and actions (after the frame's
// own buttons).
Rectangle {
    id: frame
    objectName: "pageFrame"
    property string title: ""
    property Component replacementAppBar: null
    property alias leading: leadingSlot.data
    property alias titleView: titleSlot.data
    property alias actions: actionSlot.data
    property real leadingWidth: 56
    property color backgroundColor: "#FFFFFFFF"
    default property alias body: content.data
    // Decided once, when the frame is built.
    readonly property var frameActions: SharedViews.pageFrameActions()

    color: backgroundColor

    Loader {
        id: customBar
        active: frame.replacementAppBar !== null
        sourceComponent: frame.replacementAppBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
    }

    Item {
        id: brandBar
        objectName: "brandAppBar"
        visible: !customBar.active
        height: customBar.active ? 0 : 56
        anchors { left: parent.left; right: parent.right; top: parent.top }

        Row {
            id: leadingRow
            width: frame.leadingWidth
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            ToolButton {
                objectName: "backButton"
                visible: leadingSlot.children.length === 0 && Router.canPop
                Accessible.name: qsTr("Back")
                contentItem: Glyph { objectName: "backButtonGlyph"; code: MaterialIcon.Back; label: qsTr("Back") }
                onClicked: Router.pop()
            }
            Row { id: leadingSlot }
        }

        Item {
            anchors { left: leadingRow.right; right: actionRow.left; top: parent.top; bottom: parent.bottom }
            Row {
                id: titleSlot
                anchors.centerIn: parent
            }
            Text {
                objectName: "pageTitle"
                visible: titleSlot.children.length === 0 && frame.title !== ""
                anchors.centerIn: parent
                text: frame.title
                font.pixelSize: 26
                font.weight: 700
                color: Theme.primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Image {
                objectName: "brandIcon"
                visible: titleSlot.children.length === 0 && frame.title === ""
                anchors.centerIn: parent
                source: visible ? SharedViews.brandIconSource() : ""
                height: 40
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Brand")
            }
        }

        Row {
            id: actionRow
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            Repeater {
                model: frame.frameActions
                ToolButton {
                    id: frameAction
                    required property var modelData
                    objectName: "frameAction_" + modelData.kind
                    Accessible.name: modelData.kind === "recheck" ? qsTr("Check the service again") : qsTr("Reset the service")
                    contentItem: Glyph {
                        objectName: "frameActionGlyph_" + frameAction.modelData.kind
                        code: frameAction.modelData.codePoint
                        label: frameAction.Accessible.name
                    }
                    onClicked: SharedViews.runFrameAction(modelData.kind)
                }
            }
            Row { id: actionSlot }
        }
    }

    Item {
        id: content
        anchors { left: parent.left; right: parent.right; top: customBar.active ? customBar.bottom : brandBar.bottom; bottom: parent.bottom }
    }
}
