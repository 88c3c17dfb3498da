pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The user's orders: the enabled ones as a radio list with the current one
// chosen, then the disabled ones, each with its pay date, days and devices.
Column {
    id: section
    objectName: "myPlanSection"
    required property MyPlanSectionState plansState
    readonly property int rev: Localisation.revision
    readonly property color amber: "#FFC107"
    readonly property color red: "#F44336"
    spacing: 8

    Text {
        objectName: "myPlanTitle"
        text: (section.rev, Localisation.text("my_plan"))
        font.pixelSize: 20
        font.weight: 700
        color: Theme.primary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ProgressBar {
        objectName: "myPlanProgress"
        width: parent.width
        height: 2
        indeterminate: true
        visible: section.plansState.loading
        Accessible.name: (section.rev, Localisation.text("my_plan"))
    }

    Item {
        objectName: "myPlanHeader"
        width: parent.width
        height: 20
        Text {
            objectName: "myPlanHeaderPlan"
            text: (section.rev, Localisation.text("plan"))
            font.weight: 700
            Accessible.name: text
        }
        Text {
            objectName: "myPlanHeaderPayTime"
            anchors.right: parent.right
            text: (section.rev, Localisation.text("pay_time"))
            font.weight: 700
            Accessible.name: text
        }
    }

    Repeater {
        model: section.plansState.rows
        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "planRow_" + index
            width: section.width
            enabled: modelData.enabled
            readonly property color detailColour: !modelData.enabled ? section.red : modelData.current ? section.amber : "black"
            readonly property color nameColour: !modelData.enabled ? section.red : modelData.current ? Theme.primary : "black"
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData.name
            Accessible.checked: modelData.checked
            contentItem: Row {
                spacing: 8
                Glyph {
                    objectName: "planRadio_" + row.index
                    code: row.modelData.checked ? MaterialIcon.RadioOn : MaterialIcon.RadioOff
                    label: row.modelData.name
                    color: row.modelData.enabled ? Theme.primary : section.red
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    width: row.width - 48
                    Item {
                        width: parent.width
                        height: 22
                        Text {
                            objectName: "planName_" + row.index
                            text: row.modelData.name
                            font.pixelSize: 16
                            font.weight: 700
                            color: row.nameColour
                            Accessible.name: text
                        }
                        Text {
                            objectName: "planPayDate_" + row.index
                            anchors.right: parent.right
                            text: row.modelData.payDate
                            color: row.detailColour
                            Accessible.name: text
                        }
                    }
                    Text {
                        objectName: "planDays_" + row.index
                        text: row.modelData.days
                        color: row.detailColour
                        Accessible.name: text
                    }
                    Text {
                        objectName: "planDevices_" + row.index
                        text: row.modelData.devices
                        color: row.detailColour
                        Accessible.name: text
                    }
                }
            }
            onClicked: section.plansState.choose(row.index)
        }
    }
}
