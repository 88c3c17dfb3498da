pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The country the server list is asked for: detected automatically, or
// picked by hand from the platform's countries in a sheet with a search.
PageFrame {
    id: page
    objectName: "countryPage"
    title: page.country.title

    required property RoutePage routePage
    readonly property CountryPageState country: routePage.state as CountryPageState

    Column {
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 12

        SettingsCard {
            objectName: "countryAutomaticCard"
            title: page.country.automaticTitle
            Switch {
                id: automaticSwitch
                objectName: "countryAutomaticSwitch"
                checked: page.country.automatic
                Accessible.name: page.country.automaticTitle
                onToggled: {
                    page.country.setAutomatic(checked)
                    checked = Qt.binding(() => page.country.automatic)
                }
            }
        }
        SettingsCard {
            objectName: "countryPickCard"
            title: page.country.countryTitle
            subtitle: page.country.countrySubtitle
            // While the country is detected, the tile does nothing.
            chevron: !page.country.automatic
            onTapped: page.country.openPicker()
        }
    }

    Popup {
        id: picker
        objectName: "countryPicker"
        parent: Overlay.overlay
        width: parent ? parent.width : 0
        height: parent ? parent.height - 40 : 0
        y: parent ? parent.height - height : 0
        modal: true
        padding: 0
        // Opens and closes with the state; dismissed by the user, it tells the state.
        visible: page.country.pickerShown
        onAboutToShow: search.text = ""
        onClosed: page.country.closePicker()

        // Rounded at the top only: the lower corners are covered. The
        // popup is no item, so its panel names it.
        background: Item {
            Accessible.role: Accessible.Dialog
            Accessible.name: page.country.countryTitle
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: "white"
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 20
                color: "white"
            }
        }

        // The sheet's own content; ids inside a deferred contentItem would not resolve.
        Column {
            anchors.fill: parent
            spacing: 8
            topPadding: 16

            TextField {
                id: search
                objectName: "countrySearchField"
                x: 16
                width: parent.width - 32
                leftPadding: 40
                placeholderText: page.country.searchLabel
                Accessible.name: page.country.searchLabel
                onTextChanged: page.country.options.search(text)
                Glyph {
                    objectName: "countrySearchGlyph"
                    anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                    code: MaterialIcon.Search
                    label: page.country.searchLabel
                    color: "#757575"
                }
            }

            ListView {
                id: options
                objectName: "countryOptions"
                Accessible.name: page.country.countryTitle
                width: parent.width
                height: picker.height - search.height - 32
                clip: true
                model: page.country.options
                delegate: ItemDelegate {
                    id: option
                    required property string code
                    required property string name
                    required property string flag
                    required property string optionName
                    objectName: optionName
                    width: options.width
                    height: 48
                    Accessible.name: name
                    onClicked: page.country.pickCountry(code)
                    contentItem: Row {
                        spacing: 12
                        Image {
                            objectName: option.optionName + "_flag"
                            visible: option.flag !== ""
                            source: option.flag
                            width: 32
                            height: 24
                            fillMode: Image.PreserveAspectFit
                            anchors.verticalCenter: parent.verticalCenter
                            Accessible.role: Accessible.Graphic
                            Accessible.name: option.name
                        }
                        Text {
                            objectName: option.optionName + "_name"
                            text: option.name
                            font.pixelSize: 16
                            color: "black"
                            anchors.verticalCenter: parent.verticalCenter
                            Accessible.name: text
                        }
                    }
                }
            }
        }
    }
}
