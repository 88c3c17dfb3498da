pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The second step of sign-up and password recovery: password and code.
PageFrame {
    id: page
    objectName: "credentialsPage"
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property CredentialsPageState form: routePage.state as CredentialsPageState
    readonly property string kind: form.kind
    readonly property string type: form.type
    readonly property bool signingUp: type === "register"
    readonly property string suffix: form.isPhone ? "_number" : (type === "pass_set" ? "_or_phone" : "")
    title: (rev, Localisation.textFirst([kind + "_" + type + "_title", type + "_title"]))
    property real progress: 0

    NumberAnimation { id: forward; target: page; property: "progress"; to: 1; duration: 3000 * (1 - page.progress) }
    NumberAnimation { id: backward; target: page; property: "progress"; to: 0; duration: 3000 * page.progress }
    readonly property bool loading: form.loading
    onLoadingChanged: {
        if (loading) { backward.stop(); forward.start() } else { forward.stop(); backward.start() }
    }

    // The state's values reach the fields when the state sets them (route
    // arguments, a referral code from the launch parameters).
    readonly property string stateIdentifier: form.identifier
    readonly property string stateCode: form.code
    readonly property string stateReferral: form.referral
    onStateIdentifierChanged: if (identifierField.text !== stateIdentifier) identifierField.text = stateIdentifier
    onStateCodeChanged: if (codeField.text !== stateCode) codeField.text = stateCode
    onStateReferralChanged: if (referralField.text !== stateReferral) referralField.text = stateReferral
    Component.onCompleted: {
        identifierField.text = stateIdentifier
        codeField.text = stateCode
        referralField.text = stateReferral
    }

    Flickable {
        objectName: "credentialsScroll"
        anchors.fill: parent
        contentHeight: column.height + 40
        clip: true

        Column {
            id: column
            objectName: "credentialsForm"
            x: 24
            y: 20
            width: parent.width - 48
            spacing: 10

            Image {
                objectName: "credentialsLogo"
                visible: page.form.logo !== ""
                source: page.form.logo
                width: parent.width
                height: visible ? 100 : 0
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Logo")
            }
            Text {
                objectName: "credentialsTitle"
                text: page.title
                font.pixelSize: 24
                font.weight: 700
                Accessible.name: text
            }
            Text {
                id: identifierLabel
                objectName: "credentialsIdentifierLabel"
                text: (page.rev, Localisation.textFirst([page.kind + page.suffix, page.kind]))
                font.pixelSize: 14
                Accessible.name: text
            }
            TextField {
                id: identifierField
                objectName: "credentialsIdentifierField"
                visible: !page.form.isPhone
                width: parent.width
                placeholderText: (page.rev, Localisation.textFirst(["placeholder_email_" + page.type, "placeholder_email"], {}, ""))
                Accessible.name: placeholderText !== "" ? placeholderText : identifierLabel.text
                onTextEdited: page.form.identifier = text
                onAccepted: passwordField.forceActiveFocus()
            }
            PhoneInput {
                objectName: "credentialsPhoneInput"
                visible: page.form.isPhone
                width: parent.width
                prefix: "credentials"
                phone: page.form.phone
                placeholder: (page.rev, Localisation.textFirst(["placeholder_phone_" + page.type, "placeholder_phone"], {}, ""))
                onAccepted: passwordField.forceActiveFocus()
            }

            Text {
                objectName: "credentialsPasswordLabel"
                text: (page.rev, Localisation.text("password"))
                font.pixelSize: 14
                Accessible.name: text
            }
            Row {
                objectName: "credentialsPasswordRow"
                width: parent.width
                spacing: 4
                TextField {
                    id: passwordField
                    objectName: "credentialsPasswordField"
                    width: parent.width - visibilityToggle.width - 4
                    placeholderText: (page.rev, Localisation.textFirst(["placeholder_pass_" + page.type, "placeholder_pass"]))
                    echoMode: page.form.showPassword ? TextInput.Normal : TextInput.Password
                    passwordCharacter: "•"
                    Accessible.name: placeholderText
                    Accessible.passwordEdit: true
                    onTextEdited: page.form.password = text
                    onAccepted: codeField.forceActiveFocus()
                }
                ToolButton {
                    id: visibilityToggle
                    objectName: "credentialsPasswordToggle"
                    ToolTip.visible: hovered
                    ToolTip.text: (page.rev, Localisation.text("password_visiblility_toggle"))
                    Accessible.name: ToolTip.text
                    contentItem: Glyph {
                        objectName: "credentialsPasswordGlyph"
                        code: page.form.showPassword ? MaterialIcon.ShowPassword : MaterialIcon.HidePassword
                        label: visibilityToggle.ToolTip.text
                    }
                    onClicked: page.form.toggleShowPassword()
                }
            }

            Text {
                objectName: "credentialsCodeLabel"
                text: (page.rev, Localisation.text("verification_code"))
                font.pixelSize: 14
                Accessible.name: text
            }
            TextField {
                id: codeField
                objectName: "credentialsCodeField"
                width: parent.width
                placeholderText: (page.rev, Localisation.text("placeholder_verification_code"))
                validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                Accessible.name: placeholderText
                onTextEdited: page.form.code = text
                onAccepted: {
                    if (page.signingUp) {
                        referralField.forceActiveFocus()
                    } else {
                        codeField.focus = false
                        page.form.submitCredentials()
                    }
                }
            }

            Row {
                objectName: "credentialsResendRow"
                spacing: 8
                Text {
                    objectName: "credentialsCodeNotReceived"
                    anchors.verticalCenter: parent.verticalCenter
                    text: (page.rev, Localisation.text("code_not_receive"))
                    font.pixelSize: 14
                    Accessible.name: text
                }
                Button {
                    objectName: "credentialsResendButton"
                    enabled: page.form.resendSeconds < 1
                    flat: true
                    text: page.form.resendSeconds < 1 ? (page.rev, Localisation.text("code_resend"))
                                                      : page.form.resendSeconds + (page.rev, Localisation.text("second_unit"))
                    Accessible.name: text
                    onClicked: page.form.resendVerificationCode()
                }
            }

            Text {
                objectName: "credentialsReferralLabel"
                visible: page.signingUp
                text: (page.rev, Localisation.text("referral_code_field", {"optional": Localisation.text("optional")}))
                font.pixelSize: 14
                Accessible.name: text
            }
            TextField {
                id: referralField
                objectName: "credentialsReferralField"
                visible: page.signingUp
                width: parent.width
                placeholderText: (page.rev, Localisation.text("placeholder_referral_code"))
                Accessible.name: placeholderText
                onTextEdited: page.form.referral = text
                onAccepted: agreementBox.forceActiveFocus()
            }
            Row {
                objectName: "credentialsAgreementRow"
                visible: page.signingUp
                width: parent.width
                spacing: 4
                CheckBox {
                    id: agreementBox
                    objectName: "credentialsAgreementBox"
                    checked: page.form.agreement
                    Accessible.name: agreementText.text
                    onToggled: page.form.agreement = checked
                }
                Text {
                    id: agreementText
                    objectName: "credentialsAgreementText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - agreementBox.width - 4
                    wrapMode: Text.Wrap
                    text: (page.rev, Localisation.text("signup_agreement_checkbox"))
                    font.pixelSize: 14
                    Accessible.name: text
                    TapHandler { onTapped: page.form.agreement = !page.form.agreement }
                }
            }

            Item {
                objectName: "credentialsButtonArea"
                width: parent.width
                height: 60
                LoadingButton {
                    objectName: "credentialsSubmitButton"
                    y: 5
                    progress: page.progress
                    label: (page.rev, Localisation.text(page.type))
                    activeFocusOnTab: true
                    onPressed: page.form.submitCredentials()
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) page.form.submitCredentials()
                        event.accepted = false
                    }
                }
            }
            Button {
                objectName: "credentialsMethodSwitch"
                visible: page.form.phoneMethodAllowed
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                text: (page.rev, Localisation.text((page.form.isPhone ? "email" : "phone") + "_" + page.type + "_button"))
                Accessible.name: text
                onClicked: page.form.switchMethod()
            }
        }
    }
}
