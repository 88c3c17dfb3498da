import QtQuick
import QtQuick.Controls
import Vesk

// The backup domain on a white card, as a QR code (or as text when it has
// none), and the button that saves the card as a picture.
Column {
    id: view
    objectName: "backupDomainPage"
    required property BackupDomainState backupDomain
    // Every dialog's content is told its dialog; this one closes by its buttons.
    property int dialogId: 0
    readonly property int rev: Localisation.revision
    width: parent ? parent.width : 360
    spacing: 10

    Rectangle {
        id: card
        objectName: "backupDomainCard"
        width: view.width
        height: cardColumn.implicitHeight + 32
        color: "white"

        Column {
            id: cardColumn
            x: 16
            y: 16
            width: card.width - 32
            spacing: 12
            Text {
                objectName: "backupDomainAppName"
                width: parent.width
                text: view.backupDomain.appName
                font.pixelSize: 20
                font.weight: 700
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Text {
                objectName: "backupDomainTitle"
                width: parent.width
                text: (view.rev, Localisation.text("backup_domain"))
                font.pixelSize: 16
                font.weight: 700
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Rectangle {
                objectName: "backupDomainBox"
                width: parent.width
                height: qr.valid ? 187 : domainText.implicitHeight + 24
                color: "#E6E5E0"
                QrCodeView {
                    id: qr
                    objectName: "backupDomainQr"
                    anchors.centerIn: parent
                    width: 171
                    height: 171
                    visible: valid
                    text: view.backupDomain.domain
                    Accessible.role: Accessible.Graphic
                    Accessible.name: view.backupDomain.domain
                }
                Text {
                    id: domainText
                    objectName: "backupDomainText"
                    visible: !qr.valid
                    anchors.centerIn: parent
                    width: parent.width - 24
                    text: view.backupDomain.domain
                    font.pixelSize: 16
                    font.weight: 700
                    color: "black"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WrapAnywhere
                    Accessible.name: text
                }
            }
            Text {
                objectName: "backupDomainDesc"
                width: parent.width
                text: (view.rev, Localisation.text("backup_domain_desc"))
                font.pixelSize: 16
                font.weight: 700
                color: "black"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }
        }
    }

    Button {
        id: saveButton
        objectName: "backupDomainSave"
        width: view.width
        height: 50
        enabled: !view.backupDomain.saving
        text: (view.rev, Localisation.text("share_action_code_save"))
        Accessible.name: text
        background: Rectangle { color: Theme.primary; radius: 8 }
        contentItem: Text {
            objectName: "backupDomainSaveLabel"
            text: saveButton.text
            font.pixelSize: 20
            font.weight: 700
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
        onClicked: view.backupDomain.save(card)
    }
}
