pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The first step of sign-up and password recovery: where the code goes.
PageFrame {
    id: page
    objectName: "sendCodePage"
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property SendCodePageState form: routePage.state as SendCodePageState
    readonly property string kind: form.kind
    readonly property string type: form.type
    readonly property string other: form.isPhone ? "email" : "phone"
    readonly property string suffix: form.isPhone ? "_number" : (type === "pass_set" ? "_or_phone" : "")
    readonly property string orPhone: type === "pass_set" ? "_or_phone" : ""
    title: (rev, Localisation.textFirst(["code_" + kind + "_" + type + "_title", "code_" + type + "_title",
                                          kind + "_" + type + "_title", type + "_title"]))
    property real progress: 0

    NumberAnimation { id: forward; target: page; property: "progress"; to: 1; duration: 3000 * (1 - page.progress) }
    NumberAnimation { id: backward; target: page; property: "progress"; to: 0; duration: 3000 * page.progress }
    readonly property bool loading: form.loading
    onLoadingChanged: {
        if (loading) { backward.stop(); forward.start() } else { forward.stop(); backward.start() }
    }

    readonly property string stateIdentifier: form.identifier
    onStateIdentifierChanged: if (identifierField.text !== stateIdentifier) identifierField.text = stateIdentifier

    function take(suggestion: string) {
        page.form.identifier = page.form.withSuggestion(suggestion)
        identifierField.cursorPosition = identifierField.text.length
        suggestionList.currentIndex = -1
    }

    Flickable {
        objectName: "sendCodeScroll"
        anchors.fill: parent
        contentHeight: column.height + 40
        clip: true

        Column {
            id: column
            objectName: "sendCodeForm"
            x: 24
            y: 20
            width: parent.width - 48
            spacing: 10

            Image {
                objectName: "sendCodeLogo"
                visible: page.form.logo !== ""
                source: page.form.logo
                width: parent.width
                height: visible ? 153 : 0
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Logo")
            }
            Text {
                objectName: "sendCodeTitle"
                text: page.title
                font.pixelSize: 24
                font.weight: 700
                Accessible.name: text
            }
            Text {
                id: identifierLabel
                objectName: "sendCodeIdentifierLabel"
                text: (page.rev, Localisation.textFirst([page.kind + page.suffix, page.kind]))
                font.pixelSize: 14
                Accessible.name: text
            }
            TextField {
                id: identifierField
                objectName: "sendCodeIdentifierField"
                visible: !page.form.isPhone
                width: parent.width
                placeholderText: (page.rev, Localisation.textFirst(["placeholder_email" + page.orPhone + "_" + page.type,
                                                                    "placeholder_email" + page.orPhone, "placeholder_email"], {}, ""))
                Accessible.name: placeholderText !== "" ? placeholderText : identifierLabel.text
                onTextEdited: page.form.identifier = text
                Keys.onDownPressed: suggestionList.incrementCurrentIndex()
                Keys.onUpPressed: suggestionList.decrementCurrentIndex()
                onAccepted: {
                    const submitted = text
                    if (suggestions.visible && suggestionList.currentIndex >= 0)
                        page.take(page.form.suggestions[suggestionList.currentIndex])
                    if (text === submitted) page.form.pressMain()
                }

                Popup {
                    id: suggestions
                    objectName: "sendCodeDomainSuggestions"
                    y: identifierField.height
                    width: 150
                    height: Math.min(112, suggestionList.contentHeight + 4)
                    padding: 2
                    visible: identifierField.activeFocus && page.form.suggestions.length > 0
                    closePolicy: Popup.NoAutoClose
                    ListView {
                        id: suggestionList
                        objectName: "sendCodeDomainSuggestionList"
                        anchors.fill: parent
                        clip: true
                        currentIndex: -1
                        highlightFollowsCurrentItem: true
                        model: page.form.suggestions
                        Accessible.name: identifierField.Accessible.name
                        onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                        delegate: ItemDelegate {
                            required property string modelData
                            required property int index
                            objectName: "sendCodeDomainSuggestion_" + index
                            width: ListView.view ? ListView.view.width : 150
                            height: 28
                            text: modelData
                            highlighted: ListView.isCurrentItem
                            Accessible.name: modelData
                            onClicked: page.take(modelData)
                        }
                    }
                }
            }
            PhoneInput {
                objectName: "sendCodePhoneInput"
                visible: page.form.isPhone
                width: parent.width
                prefix: "sendCode"
                phone: page.form.phone
                placeholder: (page.rev, Localisation.textFirst(["placeholder_phone_" + page.type, "placeholder_phone"], {}, ""))
                onAccepted: page.form.pressMain()
            }
            Item {
                objectName: "sendCodeButtonArea"
                width: parent.width
                height: 60
                LoadingButton {
                    objectName: "sendCodeButton"
                    y: 5
                    progress: page.progress
                    label: (page.rev, Localisation.text(page.form.codeSent ? "next_step" : "code_send"))
                    activeFocusOnTab: true
                    onPressed: page.form.pressMain()
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) page.form.pressMain()
                        event.accepted = false
                    }
                }
            }
            Button {
                objectName: "sendCodeMethodSwitch"
                visible: page.form.phoneMethodAllowed
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                text: (page.rev, Localisation.textFirst(["code_" + page.other + "_" + page.type + "_button",
                                                         page.other + "_" + page.type + "_button"]))
                Accessible.name: text
                onClicked: page.form.switchMethod()
            }
            Row {
                objectName: "sendCodeLoginRow"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Text {
                    objectName: "sendCodeHasAccountText"
                    text: (page.rev, Localisation.text("has_account"))
                    font.pixelSize: 14
                    Accessible.name: text
                }
                Text {
                    objectName: "sendCodeLoginLink"
                    text: (page.rev, Localisation.text("login"))
                    color: Theme.primary
                    font.pixelSize: 14
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    TapHandler { onTapped: page.form.openLogin() }
                }
            }
        }
    }
}
