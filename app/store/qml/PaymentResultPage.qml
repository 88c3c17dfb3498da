import QtQuick
import QtQuick.Controls
import Vesk

// How a payment ended; back and the account button both leave the payment
// pages behind for good.
PageFrame {
    id: page
    objectName: "paymentResultPage"
    title: page.result.title
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property PaymentResultState result: routePage.state as PaymentResultState
    readonly property color statusColour: result.successful ? "#4CAF50" : "#F44336"

    leading: ToolButton {
        objectName: "paymentResultBack"
        Accessible.name: qsTr("Back")
        contentItem: Glyph { objectName: "paymentResultBackGlyph"; code: MaterialIcon.Back; label: qsTr("Back") }
        onClicked: page.result.goHome()
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 20
        contentHeight: body.implicitHeight
        clip: true

        Column {
            id: body
            width: parent.width
            spacing: 16

            Glyph {
                objectName: page.result.successful ? "paymentResultSuccessIcon" : "paymentResultErrorIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                code: page.result.successful ? MaterialIcon.Success : MaterialIcon.Error
                font.pixelSize: 96
                color: page.statusColour
                label: page.result.message
            }
            Text {
                objectName: "paymentResultMessage"
                width: parent.width
                text: page.result.message
                font.pixelSize: 22
                font.bold: true
                color: page.statusColour
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Text {
                objectName: "paymentResultDescription"
                width: parent.width
                text: page.result.description
                font.bold: true
                lineHeight: 1.5
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Button {
                objectName: "paymentResultAccount"
                width: parent.width
                text: (page.rev, Localisation.text("account_redirect"))
                icon.name: "person"
                Accessible.name: text
                onClicked: page.result.goToAccount()
            }
            Button {
                objectName: "paymentResultInquiry"
                visible: page.result.inquiryVisible
                width: parent.width
                flat: true
                text: (page.rev, Localisation.text("payment_inquiry_button"))
                Accessible.name: text
                onClicked: page.result.openInquiry()
            }
        }
    }
}
