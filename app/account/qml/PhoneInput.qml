pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The phone number with its country: a picker of the allowed countries
// (priority ones first, searchable) and the number field.
Row {
    id: input
    required property PhoneInputState phone
    // Names the controls apart where two forms are open at once.
    required property string prefix
    property string placeholder: ""
    readonly property int rev: Localisation.revision
    readonly property alias field: numberField
    signal accepted()

    objectName: prefix + "PhoneInput"
    spacing: 6

    readonly property string stateNumber: phone.number
    onStateNumberChanged: {
        if (numberField.text !== stateNumber) {
            numberField.text = stateNumber
            numberField.cursorPosition = Math.min(input.phone.caret, numberField.text.length)
        }
    }

    Button {
        id: countryButton
        objectName: input.prefix + "CountryButton"
        height: numberField.height
        text: input.phone.isoCode + " " + input.phone.dialCode
        Accessible.name: text
        icon.source: input.phone.flag
        icon.color: "transparent"
        onClicked: picker.open()
    }

    TextField {
        id: numberField
        objectName: input.prefix + "PhoneField"
        width: input.width - countryButton.width - input.spacing
        placeholderText: input.placeholder
        Accessible.name: placeholderText !== "" ? placeholderText : input.phone.dialCode
        onTextEdited: input.phone.editNumber(text, cursorPosition)
        onAccepted: input.accepted()
    }

    Popup {
        id: picker
        objectName: input.prefix + "CountryPicker"
        modal: true
        width: 320
        height: 420
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        onOpened: searchField.forceActiveFocus()
        onClosed: input.phone.search = ""

        Column {
            objectName: input.prefix + "CountryPickerColumn"
            anchors.fill: parent
            spacing: 6
            TextField {
                id: searchField
                objectName: input.prefix + "CountrySearch"
                width: parent.width
                placeholderText: (input.rev, Localisation.text("country_dial_code_search"))
                Accessible.name: placeholderText
                onTextEdited: input.phone.search = text
            }
            ListView {
                objectName: input.prefix + "CountryList"
                width: parent.width
                height: parent.height - searchField.height - 6
                clip: true
                model: input.phone.countries
                Accessible.name: searchField.placeholderText
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: input.prefix + "Country_" + modelData.isoCode
                    width: ListView.view ? ListView.view.width : 300
                    text: modelData.name + "  " + modelData.dialCode
                    icon.source: modelData.flag
                    icon.color: "transparent"
                    Accessible.name: text
                    onClicked: {
                        input.phone.chooseCountry(modelData.isoCode)
                        picker.close()
                    }
                }
            }
        }
    }
}
