import QtQuick
import Vesk

// A vertical scroll view with arrow hints while more content lies above or below.
Item {
    id: view
    property real padding: 0
    default property alias child: inner.data
    readonly property alias atTop: hintState.atTop
    readonly property alias atBottom: hintState.atBottom
    implicitHeight: inner.implicitHeight + 2 * padding

    HintScrollState { id: hintState }

    Flickable {
        id: flick
        objectName: "hintScrollFlickable"
        anchors.fill: parent
        anchors.margins: view.padding
        clip: true
        contentWidth: width
        contentHeight: inner.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        // The content, one item in every use, measured by the column.
        Column {
            id: inner
            width: flick.width
        }
        function recompute() {
            hintState.update(flick.contentY, flick.originY, Math.max(flick.originY, flick.originY + flick.contentHeight - flick.height))
        }
        onContentYChanged: recompute()
        onContentHeightChanged: recompute()
        onHeightChanged: recompute()
    }

    Glyph {
        objectName: "hintTop"
        visible: !hintState.atTop
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter }
        code: MaterialIcon.MoreAbove
        label: qsTr("More above")
    }
    Glyph {
        objectName: "hintBottom"
        visible: !hintState.atBottom
        anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        code: MaterialIcon.MoreBelow
        label: qsTr("More below")
    }
}
