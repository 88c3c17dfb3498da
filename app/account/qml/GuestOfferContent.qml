import QtQuick
import QtQuick.Controls
import Vesk

// The guest offer's whole body: the free trial, login with an existing
// account, or registration. Each closes the offer with its word ("guest",
// "login", "code"); the texts come translated in `texts`.
Column {
    id: offer
    property int dialogId: 0
    property var texts: ({})

    objectName: "guestOffer"
    width: parent ? parent.width : 360
    spacing: 12

    function choose(word: string) {
        DialogService.closeFromContent(offer.dialogId, word)
    }

    Button {
        id: trial
        objectName: "guestTrialButton"
        width: parent.width
        height: 50
        text: offer.texts.guest_trial || ""
        Accessible.name: text
        background: Rectangle { color: Theme.primary; radius: 8 }
        contentItem: Text {
            objectName: "guestTrialLabel"
            text: trial.text
            font.pixelSize: 20
            font.weight: 700
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        onClicked: offer.choose("guest")
    }
    Text {
        objectName: "guestTrialDescription"
        width: parent.width
        text: offer.texts.guest_trial_desc || ""
        font.pixelSize: 14
        color: "black"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.name: text
    }
    Item {
        objectName: "guestOfferDivider"
        width: parent.width
        height: 30
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: "#BDBDBD"
        }
        Rectangle {
            anchors.centerIn: parent
            width: orLabel.implicitWidth + 16
            height: orLabel.implicitHeight
            color: "white"
            Text {
                id: orLabel
                objectName: "guestOfferOr"
                anchors.centerIn: parent
                text: offer.texts.connect_or_label || ""
                font.pixelSize: 14
                color: "#757575"
                Accessible.name: text
            }
        }
    }
    Button {
        id: login
        objectName: "guestLoginButton"
        width: parent.width
        height: 50
        text: offer.texts.login_existing_account || ""
        Accessible.name: text
        background: Rectangle { color: "white"; border.color: Theme.primary; border.width: 2; radius: 8 }
        contentItem: Text {
            objectName: "guestLoginLabel"
            text: login.text
            font.pixelSize: 18
            font.weight: 700
            color: Theme.primary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        onClicked: offer.choose("login")
    }
    Text {
        objectName: "guestLoginDescription"
        width: parent.width
        text: offer.texts.login_existing_account_desc || ""
        font.pixelSize: 14
        color: "black"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.name: text
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        Text {
            objectName: "guestNoAccountText"
            text: offer.texts.have_no_account || ""
            font.pixelSize: 14
            color: "black"
            Accessible.name: text
        }
        Text {
            objectName: "guestRegisterLink"
            text: offer.texts.login_register || ""
            font.pixelSize: 14
            font.underline: true
            color: Theme.primary
            Accessible.role: Accessible.Link
            Accessible.name: text
            Accessible.onPressAction: offer.choose("code")
            MouseArea {
                anchors.fill: parent
                // The linter of Debian's Qt 6.4 lacks the Qt namespace's enums.
                cursorShape: Qt.PointingHandCursor // qmllint disable type
                onClicked: offer.choose("code")
            }
        }
    }
}
