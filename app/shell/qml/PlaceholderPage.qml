import QtQuick

// Stands in for a screen that is not built yet.
PageFrame {
    objectName: "placeholderPage"
    title: routePage ? routePage.name : ""

    Text {
        objectName: "placeholderText"
        anchors.centerIn: parent
        width: parent.width - 60
        text: "This screen is not available yet."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
