import QtQuick
import QtQuick.Controls
import Vesk

// Shown for locations and routes that lead nowhere; its button leads home.
PageFrame {
    objectName: "notFoundPage"
    title: SharedViews.translate("error_404")

    required property RoutePage routePage

    HintScrollView {
        anchors.fill: parent
        padding: 30
        Column {
            width: parent.width
            spacing: 0
            Text {
                objectName: "notFoundBody"
                width: parent.width
                text: SharedViews.translate("error_404_body")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Item { width: 1; height: 50 }
            Button {
                id: returnHome
                readonly property string label: SharedViews.translate("return_home")
                objectName: "returnHome"
                anchors.horizontalCenter: parent.horizontalCenter
                height: Math.max(50, implicitHeight)
                Accessible.name: label
                contentItem: Text {
                    objectName: "returnHomeLabel"
                    text: returnHome.label
                    font.pixelSize: 16
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.name: text
                }
                onClicked: Router.go("/")
            }
        }
    }
}
