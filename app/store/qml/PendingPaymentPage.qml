pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// Waiting for a payment: how to pay, the QR code or the crypto address, the
// countdown, and the inquiry button.
PageFrame {
    id: page
    objectName: "pendingPaymentPage"
    title: page.pending.title
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property PendingPaymentState pending: routePage.state as PendingPaymentState

    component Instruction: Item {
        id: block
        property string text: ""
        property color color: "black"
        property bool bold: false
        property bool alignStart: false
        readonly property bool html: Notices.isHtml(block.text)
        width: parent ? parent.width : 0
        visible: block.text !== ""
        implicitHeight: visible ? (html ? rich.implicitHeight : plain.implicitHeight) : 0
        NoticeHtml {
            id: rich
            objectName: block.objectName + "Html"
            visible: block.html
            width: parent.width
            html: block.html ? block.text : ""
        }
        Text {
            id: plain
            objectName: block.objectName + "Text"
            visible: !block.html
            width: parent.width
            text: block.html ? "" : block.text
            color: block.color
            font.bold: block.bold
            font.pixelSize: 14
            wrapMode: Text.Wrap
            horizontalAlignment: block.alignStart ? Text.AlignLeft : Text.AlignHCenter
            Accessible.name: text
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: body.implicitHeight
        clip: true

        Column {
            id: body
            width: parent.width
            spacing: 12

            Rectangle {
                objectName: "paymentAlertBox"
                visible: page.pending.alert !== ""
                width: parent.width
                height: visible ? alert.implicitHeight + 16 : 0
                color: "#FFF8E1"
                radius: 6
                Instruction {
                    id: alert
                    objectName: "paymentAlert"
                    x: 8
                    y: 8
                    width: parent.width - 16
                    text: page.pending.alert
                    alignStart: page.pending.alignsStart(page.pending.alert)
                    color: "#7A5B00"
                }
            }
            Instruction { objectName: "paymentHeadnote"; text: page.pending.headnote; alignStart: page.pending.alignsStart(page.pending.headnote); bold: true }

            Row {
                objectName: "paymentAmountRow"
                visible: page.pending.showAmount
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Text {
                    objectName: "paymentAmount"
                    text: page.pending.amountText
                    font.pixelSize: 30
                    font.weight: 700
                    color: Theme.primary
                    Accessible.name: text
                }
                Text {
                    objectName: "paymentAmountUnit"
                    text: "USDT"
                    font.pixelSize: 16
                    color: "grey"
                    Accessible.name: text
                }
            }
            Item {
                objectName: "paymentAddressRow"
                visible: page.pending.showAddress
                width: parent.width
                height: visible ? address.implicitHeight + 8 : 0
                Accessible.role: Accessible.Button
                Accessible.name: page.pending.payUrl
                Text {
                    id: address
                    objectName: "paymentAddress"
                    width: parent.width - 30
                    text: page.pending.payUrl
                    font.bold: true
                    font.underline: true
                    wrapMode: Text.WrapAnywhere
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.name: text
                }
                Glyph {
                    objectName: "paymentAddressCopyIcon"
                    code: MaterialIcon.Copy
                    label: page.pending.payUrl
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                }
                MouseArea {
                    objectName: "paymentAddressCopy"
                    anchors.fill: parent
                    Accessible.name: page.pending.payUrl
                    onClicked: page.pending.copyPayUrl()
                }
            }

            Column {
                objectName: "paymentProgress"
                visible: !page.pending.qrCode || page.pending.payUrl === ""
                width: parent.width
                spacing: 8
                BusyIndicator {
                    objectName: "paymentProgressIndicator"
                    running: parent.visible
                    anchors.horizontalCenter: parent.horizontalCenter
                    Accessible.name: pendingText.text
                }
                Text {
                    id: pendingText
                    objectName: "paymentPendingText"
                    width: parent.width
                    text: (page.rev, Localisation.text("payment_pending"))
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.name: text
                }
            }
            QrCode {
                objectName: "paymentQrCode"
                visible: page.pending.qrCode && page.pending.payUrl !== "" && encoded
                text: page.pending.qrCode ? page.pending.payUrl : ""
                width: Math.min(200, parent.width)
                height: width
                anchors.horizontalCenter: parent.horizontalCenter
                Accessible.role: Accessible.Graphic
                Accessible.name: "qr code"
            }

            Column {
                objectName: "paymentCountdown"
                visible: page.pending.hasCountdown
                width: parent.width
                Text {
                    objectName: "paymentRemaining"
                    width: parent.width
                    text: page.pending.remainingText
                    font.pixelSize: 30
                    color: "red"
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.name: text
                }
                Text {
                    objectName: "paymentRemainingUnit"
                    width: parent.width
                    text: (page.rev, Localisation.text("time_format_hms_unit", {}, "HH:MM:SS"))
                    color: "grey"
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.name: text
                }
            }
            Instruction { objectName: "paymentDescription"; text: page.pending.description; alignStart: page.pending.alignsStart(page.pending.description) }
            Instruction { objectName: "paymentFootnote"; text: page.pending.footnote; alignStart: page.pending.alignsStart(page.pending.footnote); color: "red" }

            Button {
                objectName: "paymentInquiryButton"
                visible: page.pending.inquiryVisible
                width: parent.width
                flat: true
                text: (page.rev, Localisation.text("payment_inquiry_button"))
                Accessible.name: text
                onClicked: page.pending.openInquiry()
            }
        }
    }

    Rectangle {
        objectName: "paymentSnackBar"
        visible: page.pending.snackText !== ""
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 48
        color: "#323232"
        Text {
            objectName: "paymentSnackText"
            anchors.fill: parent
            anchors.margins: 12
            text: page.pending.snackText
            color: "white"
            elide: Text.ElideMiddle
            verticalAlignment: Text.AlignVCenter
            Accessible.name: text
        }
    }
}
