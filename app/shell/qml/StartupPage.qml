import QtQuick
import QtQuick.Controls
import Vesk

// The first screen of every launch: the brand logo, six steps of progress
// and, when start-up stops, what went wrong with a way to retry or quit.
PageFrame {
    id: page
    objectName: "startupPage"
    titleView: Item {}

    required property RoutePage routePage
    // The state the route built for this page.
    readonly property StartupPageState startup: routePage.state as StartupPageState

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
                visible: page.startup.logo !== ""
                source: page.startup.logo
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Logo")
            }
        }

        Rectangle {
            id: bar
            objectName: "startupProgress"
            width: parent.width
            height: 18
            radius: 9
            color: "transparent"
            border.color: Theme.primary
            Accessible.role: Accessible.ProgressBar
            Accessible.name: percent.text
            Rectangle {
                width: Math.max(parent.height, parent.width * page.startup.fraction)
                visible: page.startup.fraction > 0
                height: parent.height
                radius: 9
                color: Theme.primary
            }
            Text {
                id: percent
                objectName: "startupPercent"
                anchors.centerIn: parent
                text: page.startup.percent
                font.pixelSize: 12
                color: "black"
                Accessible.name: text
            }
        }

        Column {
            id: errorBlock
            width: parent.width
            spacing: 12
            visible: page.startup.failed
            height: visible ? implicitHeight : 0
            Text {
                objectName: "startupError"
                width: parent.width
                text: page.startup.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Accessible.name: text
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16
                Button { objectName: "startupRetry"; text: qsTr("Retry"); Accessible.name: text; onClicked: page.startup.retry() }
                Button { objectName: "startupQuit"; text: qsTr("Quit"); Accessible.name: text; onClicked: page.startup.quit() }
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

    Component.onCompleted: Qt.callLater(page.startup.firstFrame)
    // The page may outlive its route's state by a moment while both are released.
    Component.onDestruction: if (page.startup) page.startup.unmount()
}
