import QtQuick
import QtQuick.Controls
import Vesk

// Two equal buttons: the plan's end (or its data left), and the points,
// which lead to the referral page.
Row {
    id: cardRow
    objectName: "planStatusCard"
    required property PlanStatusCardState cardState
    readonly property int rev: Localisation.revision
    readonly property real cell: (width - spacing) / 2
    readonly property color red: "#F44336"
    spacing: 12
    height: 72

    Button {
        id: figureButton
        objectName: "planFigureButton"
        width: cardRow.cell
        height: cardRow.height
        flat: true
        readonly property string label: (cardRow.rev, Localisation.text(cardRow.cardState.showData ? "data_left" : "expiry"))
        readonly property bool hasEnd: cardRow.cardState.endDate !== ""
        readonly property string value: cardRow.cardState.showData ? cardRow.cardState.dataText
                                        : hasEnd ? cardRow.cardState.endDate + cardRow.cardState.endTime
                                                 : (cardRow.rev, Localisation.text("not_applicable"))
        Accessible.name: label + " " + value
        background: Rectangle { radius: 8; color: "#F2F2F2" }
        contentItem: Column {
            spacing: 4
            Text {
                objectName: "planFigureLabel"
                width: parent.width
                text: figureButton.label
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                Accessible.name: text
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !cardRow.cardState.showData && figureButton.hasEnd
                Text {
                    objectName: "planEndDate"
                    text: cardRow.cardState.endDate
                    font.pixelSize: 16
                    font.weight: 700
                    color: cardRow.cardState.expired ? cardRow.red : "black"
                    Accessible.name: text
                }
                Text {
                    objectName: "planEndTime"
                    text: cardRow.cardState.endTime
                    font.pixelSize: 12
                    color: cardRow.cardState.expired ? cardRow.red : "black"
                    Accessible.name: text
                }
            }
            Text {
                objectName: "planFigureValue"
                visible: cardRow.cardState.showData || !figureButton.hasEnd
                width: parent.width
                text: figureButton.value
                font.pixelSize: 16
                font.weight: 700
                color: cardRow.cardState.showData && cardRow.cardState.dataOut ? cardRow.red : "black"
                horizontalAlignment: Text.AlignHCenter
                Accessible.name: text
            }
        }
        onClicked: cardRow.cardState.toggle()
    }

    Button {
        id: pointsButton
        objectName: "planPointsButton"
        width: cardRow.cell
        height: cardRow.height
        flat: true
        readonly property string label: (cardRow.rev, Localisation.text("my_point"))
        Accessible.name: label + " " + cardRow.cardState.points
        background: Rectangle { radius: 8; color: "#F2F2F2" }
        contentItem: Column {
            spacing: 4
            Text {
                objectName: "planPointsLabel"
                width: parent.width
                text: pointsButton.label
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                Accessible.name: text
            }
            Text {
                objectName: "planPointsValue"
                width: parent.width
                text: String(cardRow.cardState.points)
                font.pixelSize: 16
                font.weight: 700
                horizontalAlignment: Text.AlignHCenter
                Accessible.name: text
            }
        }
        onClicked: cardRow.cardState.openPoints()
    }
}
