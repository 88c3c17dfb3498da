import QtQuick
import QtQuick.Controls
import Vesk

// Points desktop users to the mobile application: the configured link as a
// QR code and as text to copy.
PageFrame {
    id: page
    objectName: "deviceReferPage"
    title: (page.rev, Localisation.text("computer_refer_mobile"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property DeviceReferState refer: routePage.state as DeviceReferState

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: card.implicitHeight + 24
        clip: true

        Rectangle {
            width: parent.width
            height: card.implicitHeight + 24
            border.color: "#DDDDDD"
            radius: 8
            Column {
                id: card
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 12
                Text {
                    objectName: "referComputerBody"
                    width: parent.width
                    text: (page.rev, Localisation.text("refer_computer_body"))
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    Accessible.name: text
                }
                Rectangle {
                    objectName: "referQrBox"
                    visible: page.refer.link !== ""
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 160
                    height: visible ? 160 : 0
                    color: "white"
                    QrCodeView {
                        id: qr
                        objectName: "referQr"
                        anchors.centerIn: parent
                        width: 150
                        height: 150
                        visible: valid
                        text: page.refer.link
                        Accessible.role: Accessible.Graphic
                        Accessible.name: page.refer.link
                    }
                    Text {
                        objectName: "referLinkText"
                        visible: !qr.valid
                        anchors.centerIn: parent
                        width: parent.width - 8
                        text: page.refer.link
                        font.bold: true
                        wrapMode: Text.WrapAnywhere
                        horizontalAlignment: Text.AlignHCenter
                        Accessible.name: text
                    }
                }
                Row {
                    objectName: "referLinkRow"
                    visible: page.refer.link !== ""
                    width: parent.width
                    spacing: 8
                    TextField {
                        id: linkField
                        objectName: "referLinkField"
                        width: parent.width - copyButton.width - 8
                        readOnly: true
                        text: page.refer.link
                        Accessible.name: text
                    }
                    Button {
                        id: copyButton
                        objectName: "referCopyButton"
                        text: (page.rev, Localisation.text("copy_to_clipboard"))
                        icon.source: ""
                        Accessible.name: text
                        contentItem: Row {
                            spacing: 4
                            Glyph {
                                objectName: "referCopyGlyph"
                                code: MaterialIcon.Copy
                                label: copyButton.text
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                objectName: "referCopyLabel"
                                text: copyButton.text
                                anchors.verticalCenter: parent.verticalCenter
                                Accessible.name: text
                            }
                        }
                        onClicked: page.refer.copy(linkField.text)
                    }
                }
            }
        }
    }
}
