import QtQuick
import Vesk 1.0

// A vertical scroll view with arrow hints while more content lies above or below.
Item {
    id: view
    property real padding: 0
    default property alias child: inner.data
    readonly property alias atTop: hintState.atTop
    readonly property alias atBottom: hintState.atBottom
    implicitHeight: inner.childrenRect.height + 2 * padding

    HintScrollState { id: hintState }

    Flickable {
        id: flick
        objectName: "hintScrollFlickable"
        anchors.fill: parent
        anchors.margins: view.padding
        clip: true
        contentWidth: width
        contentHeight: inner.childrenRect.height
        boundsBehavior: Flickable.StopAtBounds
        Item {
            id: inner
            width: flick.width
            height: childrenRect.height
        }
        function recompute() {
            hintState.update(contentY, originY, Math.max(originY, originY + contentHeight - height))
        }
        onContentYChanged: recompute()
        onContentHeightChanged: recompute()
        onHeightChanged: recompute()
    }

    Text {
        objectName: "hintTop"
        visible: !hintState.atTop
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter }
        text: sharedViews.glyph(0xF0532)
        font.family: "Material Icons"
        font.pixelSize: 24
        color: theme.primary
    }
    Text {
        objectName: "hintBottom"
        visible: !hintState.atBottom
        anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        text: sharedViews.glyph(0xF052F)
        font.family: "Material Icons"
        font.pixelSize: 24
        color: theme.primary
    }
}
