import QtQuick
import Vesk

// Stands in for a screen that is not built yet.
PageFrame {
    id: page
    objectName: "placeholderPage"
    title: page.routePage.name

    required property RoutePage routePage

    Text {
        objectName: "placeholderText"
        anchors.centerIn: parent
        width: parent.width - 60
        text: "This screen is not available yet."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.name: text
    }
}
