pragma ComponentBehavior: Bound

import QtQuick
import Vesk

// The supported languages, each named in itself, the current one in the
// theme's colour; a tap switches to it and the snack bar confirms it.
PageFrame {
    id: page
    objectName: "languagesPage"
    title: page.languages.title

    required property RoutePage routePage
    readonly property LanguagesState languages: routePage.state as LanguagesState
    readonly property int rev: Localisation.revision

    Column {
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 12
        Repeater {
            model: page.languages.codes
            Rectangle {
                id: card
                required property string modelData
                readonly property bool current: page.languages.current === card.modelData
                objectName: "languageCard_" + modelData
                width: parent ? parent.width : 0
                height: 64
                radius: 8
                color: "white"
                border.color: "#E0E0E0"
                Accessible.role: Accessible.Button
                Accessible.name: cardTitle.text
                Text {
                    id: cardTitle
                    objectName: card.objectName + "_title"
                    anchors { left: parent.left; leftMargin: 16; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    text: (page.rev, page.languages.nameOf(card.modelData))
                    font.pixelSize: 18
                    font.weight: 700
                    color: card.current ? Theme.primary : "black"
                    Accessible.name: text
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.languages.choose(card.modelData)
                }
            }
        }
    }

    Rectangle {
        objectName: "languageSnackBar"
        visible: page.languages.snackShown
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
        height: snackText.implicitHeight + 28
        radius: 4
        color: "#323232"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: snackText.text
        Text {
            id: snackText
            objectName: "languageSnackBarText"
            anchors { left: parent.left; right: parent.right; margins: 16; verticalCenter: parent.verticalCenter }
            text: page.languages.snackText
            font.pixelSize: 14
            color: "white"
            wrapMode: Text.Wrap
            Accessible.name: text
        }
    }
}
