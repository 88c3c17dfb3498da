import QtQuick
import QtQuick.Controls

// Shown for locations and routes that lead nowhere; its button leads home.
PageFrame {
    objectName: "notFoundPage"
    title: sharedViews.translate("error_404")

    HintScrollView {
        anchors.fill: parent
        padding: 30
        Column {
            width: parent.width
            spacing: 0
            Text {
                objectName: "notFoundBody"
                width: parent.width
                text: sharedViews.translate("error_404_body")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 50 }
            Button {
                objectName: "returnHome"
                anchors.horizontalCenter: parent.horizontalCenter
                height: Math.max(50, implicitHeight)
                contentItem: Text {
                    text: sharedViews.translate("return_home")
                    font.pixelSize: 16
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: router.go("/")
            }
        }
    }
}
