import QtQuick
import QtQuick.Controls
import Vesk

// The settings: the routing mode (only without the core library), the
// language, the country and the account's devices, one card each.
PageFrame {
    id: page
    objectName: "settingsPage"
    title: page.settings.title

    required property RoutePage routePage
    readonly property SettingsState settings: routePage.state as SettingsState

    Flickable {
        anchors.fill: parent
        contentHeight: cards.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: cards
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 12

            SettingsCard {
                objectName: "routingModeCard"
                visible: page.settings.routingCardShown
                title: page.settings.routingTitle
                subtitle: page.settings.routingSubtitle
                subtitleColour: page.settings.globalMode ? Theme.primary : "red"
                Switch {
                    id: routingSwitch
                    objectName: "routingModeSwitch"
                    checked: page.settings.globalMode
                    Accessible.name: page.settings.routingTitle
                    indicator: Rectangle {
                        implicitWidth: 48
                        implicitHeight: 26
                        x: routingSwitch.leftPadding
                        y: (routingSwitch.height - height) / 2
                        radius: 13
                        // Split routing is drawn in red.
                        color: routingSwitch.checked ? Theme.primary : "red"
                        Rectangle {
                            x: routingSwitch.checked ? parent.width - width - 3 : 3
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            radius: 10
                            color: "white"
                        }
                    }
                    onToggled: {
                        page.settings.switchRoutingMode(checked)
                        checked = Qt.binding(() => page.settings.globalMode)
                    }
                }
            }
            SettingsCard {
                objectName: "languageCard"
                title: page.settings.languageTitle
                subtitle: page.settings.languageSubtitle
                chevron: true
                onTapped: page.settings.openLanguages()
            }
            SettingsCard {
                objectName: "countryCard"
                title: page.settings.countryTitle
                subtitle: page.settings.countrySubtitle
                chevron: true
                onTapped: page.settings.openCountry()
            }
            SettingsCard {
                objectName: "deviceListCard"
                title: page.settings.deviceListTitle
                chevron: true
                onTapped: page.settings.openDeviceList()
            }
        }
    }
}
