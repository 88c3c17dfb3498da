pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vesk

// The account's device entries, each with its unbind button (none for this
// device's own entry).
PageFrame {
    id: page
    objectName: "deviceListPage"
    title: (rev, Localisation.text("device_unbind_title"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property DeviceListPageState devices: routePage.state as DeviceListPageState

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ProgressBar {
            objectName: "deviceListProgress"
            Layout.fillWidth: true
            Layout.preferredHeight: 4
            indeterminate: true
            visible: page.devices.busy
            Accessible.name: page.title
        }

        RowLayout {
            objectName: "deviceListHeader"
            Layout.fillWidth: true
            Layout.margins: 12
            Text {
                objectName: "deviceHeader"
                Layout.fillWidth: true
                text: (page.rev, Localisation.text("device"))
                font.weight: 700
                Accessible.name: text
            }
            Text {
                objectName: "deviceActionsHeader"
                Layout.preferredWidth: 100
                horizontalAlignment: Text.AlignHCenter
                text: (page.rev, Localisation.text("device_actions"))
                font.weight: 700
                Accessible.name: text
            }
        }

        ListView {
            objectName: "deviceRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.devices.rows
            Accessible.name: page.title
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                objectName: "deviceRow_" + index
                width: ListView.view ? ListView.view.width : 0
                height: cells.implicitHeight + 16

                Rectangle {
                    objectName: "deviceRowDivider_" + row.index
                    width: parent.width
                    height: 1
                    color: "#1F000000"
                }
                RowLayout {
                    id: cells
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                    Column {
                        Layout.fillWidth: true
                        Text {
                            objectName: "deviceName_" + row.index
                            text: row.modelData.name
                            font.pixelSize: 14
                            font.weight: 700
                            Accessible.name: text
                        }
                        Text {
                            objectName: "deviceModel_" + row.index
                            text: row.modelData.model
                            height: 16
                            font.pixelSize: 12
                            Accessible.name: text
                        }
                        Text {
                            objectName: "deviceSystem_" + row.index
                            text: row.modelData.system
                            height: 16
                            font.pixelSize: 12
                            Accessible.name: text
                        }
                        Text {
                            objectName: "deviceLastUsed_" + row.index
                            text: row.modelData.lastUsed
                            font.pixelSize: 12
                            Accessible.name: text
                        }
                    }
                    Item {
                        Layout.preferredWidth: 100
                        Layout.preferredHeight: 35
                        Text {
                            objectName: "currentDevice_" + row.index
                            visible: row.modelData.current
                            anchors.centerIn: parent
                            text: (page.rev, Localisation.text("current_device"))
                            font.weight: 700
                            Accessible.name: text
                        }
                        BusyIndicator {
                            objectName: "unbindProgress_" + row.index
                            visible: !row.modelData.current && row.modelData.loading
                            running: visible
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            Accessible.name: (page.rev, Localisation.text("unbind"))
                        }
                        Button {
                            id: unbindButton
                            objectName: "unbindButton_" + row.index
                            visible: !row.modelData.current && !row.modelData.loading
                            anchors.fill: parent
                            text: (page.rev, Localisation.text("unbind"))
                            Accessible.name: text
                            background: Rectangle { color: Theme.primary; radius: 8 }
                            contentItem: Text {
                                objectName: "unbindButtonLabel_" + row.index
                                text: unbindButton.text
                                color: Theme.onPrimary
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                Accessible.name: text
                            }
                            onClicked: page.devices.unbind(row.index)
                        }
                    }
                }
            }
        }
    }
}
