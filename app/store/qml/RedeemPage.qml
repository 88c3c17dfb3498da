import QtQuick
import QtQuick.Controls
import Vesk

// The redeem page: a redemption code typed (or brought by a link) and sent
// with the redeem button or Enter.
PageFrame {
    id: page
    objectName: "redeemPage"
    title: (page.rev, Localisation.text("redeem_title"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property RedeemState redeem: routePage.state as RedeemState

    HintScrollView {
        anchors.fill: parent

        Column {
            id: body
            width: page.width
            padding: 20
            spacing: 12

            Text {
                objectName: "redeemCodeLabel"
                width: body.width - 40
                text: (page.rev, Localisation.text("redeem_code"))
                font.bold: true
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            TextField {
                id: field
                objectName: "redeemCodeField"
                width: body.width - 40
                text: page.redeem.code
                placeholderText: (page.rev, Localisation.text("placeholder_redeem_code", {}, ""))
                // A code is no word: no suggestions, no corrections, no capitals added.
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase // qmllint disable type
                Accessible.name: (page.rev, Localisation.text("redeem_code"))
                background: Rectangle { color: "white"; border.color: "black"; border.width: 1; radius: 4 }
                onTextEdited: page.redeem.code = text
                onAccepted: page.redeem.submit()
            }
            Text {
                objectName: "redeemDescription"
                visible: page.redeem.showDescription
                width: body.width - 40
                text: (page.rev, Localisation.text("redeem_desc"))
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Button {
                objectName: "redeemButton"
                width: body.width - 40
                height: 50
                text: (page.rev, Localisation.text("redeem_button"))
                font.bold: true
                Accessible.name: text
                onClicked: page.redeem.submit()
            }
        }
    }
}
