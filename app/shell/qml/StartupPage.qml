import QtQuick
import QtQuick.Controls

// The first screen of every launch: the brand logo, six steps of progress
// and, when start-up stops, what went wrong with a way to retry or quit.
PageFrame {
    id: page
    objectName: "startupPage"
    titleView: Component { Item {} }

    // The state the route built for this page.
    readonly property var startup: routePage ? routePage.state : null

    Column {
        id: column
        anchors { fill: parent; leftMargin: 50; rightMargin: 50; bottomMargin: 50 }
        spacing: Math.max(12, (height - logoBox.height - bar.height - errorBlock.height - loading.height) / 5)
        topPadding: spacing

        Item {
            id: logoBox
            width: parent.width
            height: 153
            Image {
                objectName: "startupLogo"
                anchors.fill: parent
                visible: startup.logo !== ""
                source: startup.logo
                fillMode: Image.PreserveAspectFit
            }
        }

        Rectangle {
            id: bar
            objectName: "startupProgress"
            width: parent.width
            height: 18
            radius: 9
            color: "transparent"
            border.color: theme.primary
            property real fraction: startup.fraction
            Rectangle {
                width: Math.max(parent.height, parent.width * startup.fraction)
                visible: startup.fraction > 0
                height: parent.height
                radius: 9
                color: theme.primary
            }
            Text {
                objectName: "startupPercent"
                anchors.centerIn: parent
                text: startup.percent
                font.pixelSize: 12
                color: "black"
            }
        }

        Column {
            id: errorBlock
            width: parent.width
            spacing: 12
            visible: startup.failed
            height: visible ? implicitHeight : 0
            Text {
                objectName: "startupError"
                width: parent.width
                text: startup.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16
                Button { objectName: "startupRetry"; text: qsTr("Retry"); onClicked: startup.retry() }
                Button { objectName: "startupQuit"; text: qsTr("Quit"); onClicked: startup.quit() }
            }
        }

        Image {
            id: loading
            width: parent.width
            height: 120
            source: "qrc:/assets/images/loading.png"
            fillMode: Image.PreserveAspectFit
        }
    }

    Component.onCompleted: Qt.callLater(startup.firstFrame)
    Component.onDestruction: startup.unmount()
}
