pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesk

// The account's point movements: date, activity and points, newest first.
PageFrame {
    id: page
    objectName: "pointsHistoryPage"
    title: (page.rev, Localisation.text("history_title"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property PointsHistoryState history: routePage.state as PointsHistoryState

    ProgressBar {
        objectName: "pointsHistoryProgress"
        visible: page.history.loading
        indeterminate: true
        width: parent.width
        height: 4
        Accessible.name: (page.rev, Localisation.text("history_title"))
    }

    Flickable {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        contentHeight: table.implicitHeight
        clip: true

        GridLayout {
            id: table
            objectName: "pointsHistoryTable"
            width: parent.width
            columns: 3
            columnSpacing: 12
            rowSpacing: 8

            Text {
                objectName: "historyDateHeader"
                text: (page.rev, Localisation.text("history_date"))
                font.bold: true
                Accessible.name: text
            }
            Text {
                objectName: "historyActivityHeader"
                text: (page.rev, Localisation.text("history_activity"))
                font.bold: true
                Layout.fillWidth: true
                Accessible.name: text
            }
            Text {
                objectName: "historyPointsHeader"
                text: (page.rev, Localisation.text("history_balance"))
                font.bold: true
                horizontalAlignment: Text.AlignRight
                Accessible.name: text
            }
            Repeater {
                model: page.history.cells
                delegate: Text {
                    id: cell
                    required property int index
                    required property var modelData
                    readonly property int row: Math.floor(cell.index / 3)
                    readonly property int column: cell.index % 3
                    objectName: "historyCell_" + cell.row + "_" + cell.column
                    text: cell.modelData
                    wrapMode: cell.column === 1 ? Text.Wrap : Text.NoWrap
                    horizontalAlignment: cell.column === 2 ? Text.AlignRight : Text.AlignLeft
                    Layout.minimumWidth: cell.column === 1 ? 0 : implicitWidth
                    Layout.fillWidth: cell.column === 1
                    Accessible.name: text
                }
            }
        }
    }
}
