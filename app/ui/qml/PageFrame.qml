import QtQuick
import QtQuick.Controls

// The frame nearly every screen is built in: the brand app bar with the
// host-repair buttons, and the page body on the background colour.
Rectangle {
    id: frame
    objectName: "pageFrame"
    property string title: ""
    property Component titleView: null
    property Component replacementAppBar: null
    property Component leading: null
    property var actions: []          // Components
    property real leadingWidth: 56
    property color backgroundColor: "#FFFFFFFF"
    default property alias body: content.data
    // Decided once, when the frame is built.
    readonly property var frameActions: sharedViews.pageFrameActions()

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
                visible: frame.leading === null && router.canPop
                contentItem: Text {
                    text: sharedViews.glyph(0xE5C4)
                    font.family: "Material Icons"
                    font.pixelSize: 24
                    color: theme.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: router.pop()
            }
            Loader { active: frame.leading !== null; sourceComponent: frame.leading }
        }

        Item {
            anchors { left: leadingRow.right; right: actionRow.left; top: parent.top; bottom: parent.bottom }
            Loader {
                anchors.centerIn: parent
                sourceComponent: frame.titleView !== null ? frame.titleView
                               : (frame.title !== "" ? plainTitle : brandIcon)
            }
        }

        Row {
            id: actionRow
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            Repeater {
                model: frame.frameActions
                ToolButton {
                    objectName: "frameAction_" + modelData.kind
                    contentItem: Text {
                        text: sharedViews.glyph(modelData.codePoint)
                        font.family: "Material Icons"
                        font.pixelSize: 24
                        color: theme.primary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: sharedViews.runFrameAction(modelData.kind)
                }
            }
            Repeater {
                model: frame.actions
                Loader { sourceComponent: modelData }
            }
        }
    }

    Component {
        id: plainTitle
        Text {
            objectName: "pageTitle"
            text: frame.title
            font.pixelSize: 26
            font.weight: 700
            color: theme.primary
        }
    }
    Component {
        id: brandIcon
        Image {
            objectName: "brandIcon"
            source: sharedViews.brandIconSource()
            height: 40
            fillMode: Image.PreserveAspectFit
        }
    }

    Item {
        id: content
        anchors { left: parent.left; right: parent.right; top: customBar.active ? customBar.bottom : brandBar.bottom; bottom: parent.bottom }
    }
}
