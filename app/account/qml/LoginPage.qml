pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// Sign-in with an e-mail address or phone number and a password.
PageFrame {
    id: page
    objectName: "loginPage"
    title: (rev, Localisation.textFirst(["login_title"]))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property LoginPageState login: routePage.state as LoginPageState
    // Runs forward while a login is in progress, backward when it stops.
    property real progress: 0

    NumberAnimation {
        id: forward
        target: page
        property: "progress"
        to: 1
        duration: 3000 * (1 - page.progress)
    }
    NumberAnimation {
        id: backward
        target: page
        property: "progress"
        to: 0
        duration: 3000 * page.progress
    }

    function take(suggestion: string) {
        identifierField.text = page.login.withSuggestion(suggestion)
        page.login.identifier = identifierField.text
        identifierField.cursorPosition = identifierField.text.length
        suggestionList.currentIndex = -1
    }

    // The state's values reach the fields when the state changes them
    // (remembered credentials, a prefilled password replaced or emptied).
    readonly property string stateIdentifier: login.identifier
    readonly property string statePassword: login.password
    readonly property bool loading: login.loading
    readonly property string initialFocus: login.initialFocus
    onStateIdentifierChanged: if (identifierField.text !== stateIdentifier) identifierField.text = stateIdentifier
    onStatePasswordChanged: if (passwordField.text !== statePassword) passwordField.text = statePassword
    onLoadingChanged: {
        if (loading) {
            backward.stop()
            forward.start()
        } else {
            forward.stop()
            backward.start()
        }
    }
    onInitialFocusChanged: {
        if (initialFocus === "identifier") identifierField.forceActiveFocus()
        else if (initialFocus === "password") passwordField.forceActiveFocus()
        else if (initialFocus === "login") loginButton.forceActiveFocus()
    }

    Flickable {
        objectName: "loginScroll"
        anchors.fill: parent
        contentHeight: form.height + 40
        clip: true

        Column {
            id: form
            objectName: "loginForm"
            x: 24
            y: 20
            width: parent.width - 48
            spacing: 10

            Image {
                objectName: "loginLogo"
                visible: page.login.logo !== ""
                source: page.login.logo
                width: parent.width
                height: visible ? 145 : 0
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Logo")
            }

            Text {
                objectName: "loginTitle"
                text: page.title
                font.pixelSize: 24
                font.weight: 700
                Accessible.name: text
            }

            Item {
                objectName: "identifierRow"
                width: parent.width
                height: 24
                Text {
                    objectName: "identifierLabel"
                    text: (page.rev, Localisation.textFirst(["email_or_phone", "email"]))
                    font.pixelSize: 14
                    anchors.left: parent.left
                    Accessible.name: text
                }
                Text {
                    objectName: "usernameRecoveryLink"
                    text: (page.rev, Localisation.textFirst(["username_recovery", "user_recovery"]))
                    color: Theme.primary
                    font.pixelSize: 14
                    anchors.right: parent.right
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    TapHandler { onTapped: page.login.showUsernameRecovery() }
                }
            }

            TextField {
                id: identifierField
                objectName: "identifierField"
                width: parent.width
                placeholderText: (page.rev, Localisation.textFirst(["placeholder_email_or_phone", "placeholder_email"]))
                Accessible.name: placeholderText
                onTextEdited: page.login.identifier = text
                Keys.onDownPressed: suggestionList.incrementCurrentIndex()
                Keys.onUpPressed: suggestionList.decrementCurrentIndex()
                onAccepted: {
                    if (suggestions.visible && suggestionList.currentIndex >= 0) {
                        page.take(page.login.suggestions[suggestionList.currentIndex])
                    } else {
                        passwordField.forceActiveFocus()
                    }
                }

                Popup {
                    id: suggestions
                    objectName: "domainSuggestions"
                    y: identifierField.height
                    width: 150
                    height: Math.min(112, suggestionList.contentHeight + 4)
                    padding: 2
                    visible: identifierField.activeFocus && page.login.suggestions.length > 0
                    closePolicy: Popup.NoAutoClose
                    ListView {
                        id: suggestionList
                        objectName: "domainSuggestionList"
                        anchors.fill: parent
                        clip: true
                        currentIndex: -1
                        model: page.login.suggestions
                        Accessible.name: (page.rev, Localisation.textFirst(["email_or_phone", "email"]))
                        delegate: ItemDelegate {
                            id: suggestion
                            required property string modelData
                            required property int index
                            objectName: "domainSuggestion_" + index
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

            Item {
                objectName: "passwordRow"
                width: parent.width
                height: 24
                Text {
                    objectName: "passwordLabel"
                    text: (page.rev, Localisation.text("password"))
                    font.pixelSize: 14
                    anchors.left: parent.left
                    Accessible.name: text
                }
                Text {
                    objectName: "passwordRecoveryLink"
                    text: (page.rev, Localisation.text("pass_recovery"))
                    color: Theme.primary
                    font.pixelSize: 14
                    anchors.right: parent.right
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    TapHandler { onTapped: page.login.openPasswordRecovery() }
                }
            }

            Row {
                objectName: "passwordFieldRow"
                width: parent.width
                spacing: 4
                TextField {
                    id: passwordField
                    objectName: "passwordField"
                    width: parent.width - visibilityToggle.width - 4
                    placeholderText: (page.rev, Localisation.text("placeholder_pass"))
                    echoMode: page.login.showPassword ? TextInput.Normal : TextInput.Password
                    passwordCharacter: "•"
                    Accessible.name: placeholderText
                    Accessible.passwordEdit: true
                    onTextEdited: page.login.editPassword(text)
                    onAccepted: page.login.submitLogin()
                    onActiveFocusChanged: if (activeFocus && page.login.prefilled) selectAll()
                    Keys.onPressed: (event) => {
                        const enter = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                        if (page.login.passwordKey(event.text, enter, event.key === Qt.Key_Tab)) event.accepted = true
                    }
                }
                ToolButton {
                    id: visibilityToggle
                    objectName: "passwordVisibilityToggle"
                    enabled: !page.login.prefilled
                    ToolTip.visible: hovered
                    ToolTip.text: (page.rev, Localisation.text("password_visiblility_toggle"))
                    Accessible.name: ToolTip.text
                    contentItem: Glyph {
                        objectName: "passwordVisibilityGlyph"
                        // The open eye while shown, the crossed-out eye while hidden.
                        code: page.login.showPassword ? MaterialIcon.ShowPassword : MaterialIcon.HidePassword
                        label: visibilityToggle.ToolTip.text
                    }
                    onClicked: page.login.toggleShowPassword()
                }
            }

            Item {
                objectName: "loginButtonArea"
                width: parent.width
                height: 60
                LoadingButton {
                    id: loginButton
                    objectName: "loginButton"
                    y: 5
                    progress: page.progress
                    label: (page.rev, Localisation.text("login_button"))
                    activeFocusOnTab: true
                    onPressed: page.login.submitLogin()
                    // Enter in the button's area signs in; the key goes on.
                    Keys.onPressed: (event) => {
                        if (event.text !== "" && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) page.login.submitLogin()
                        event.accepted = false
                    }
                }
            }

            Row {
                objectName: "registerRow"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Text {
                    objectName: "haveNoAccountText"
                    text: (page.rev, Localisation.text("have_no_account"))
                    font.pixelSize: 14
                    Accessible.name: text
                }
                Text {
                    objectName: "registerLink"
                    text: (page.rev, Localisation.text("login_register"))
                    color: Theme.primary
                    font.pixelSize: 14
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    TapHandler { onTapped: page.login.openRegister() }
                }
            }
        }
    }
}
