pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The referral page: the share card with the referral QR code and share
// code, the point balance with the points plans to redeem, how rewards
// work, and the way to the points history.
PageFrame {
    id: page
    objectName: "referralPage"
    title: (page.rev, Localisation.text("share_title"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property ReferralState referral: routePage.state as ReferralState

    component Label: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: "black"
        Accessible.name: text
    }
    component WideButton: Button {
        id: wide
        property color colour: Theme.primary
        width: parent ? parent.width : 0
        height: 50
        Accessible.name: text
        background: Rectangle { color: wide.colour; radius: 8 }
        contentItem: Text {
            objectName: wide.objectName + "Label"
            text: wide.text
            font.pixelSize: 17
            font.weight: 700
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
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
            spacing: 16

            Label {
                objectName: "shareHeader"
                text: (page.rev, Localisation.text("share_header"))
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
            }

            Rectangle {
                objectName: "shareCardBox"
                width: parent.width
                height: shareColumn.implicitHeight + 24
                border.color: "#DDDDDD"
                radius: 8
                Column {
                    id: shareColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 12

                    // The part the share sheet captures as a picture.
                    Rectangle {
                        id: shareCard
                        objectName: "shareCard"
                        visible: page.referral.hasShareCode
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, 220)
                        height: visible ? cardColumn.implicitHeight + 16 : 0
                        color: "white"
                        Column {
                            id: cardColumn
                            y: 8
                            width: parent.width
                            spacing: 8
                            Rectangle {
                                objectName: "referralQrBox"
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 160
                                height: 160
                                color: "white"
                                QrCodeView {
                                    id: qr
                                    objectName: "referralQr"
                                    anchors.fill: parent
                                    visible: valid
                                    text: page.referral.referralLink
                                    Accessible.role: Accessible.Graphic
                                    Accessible.name: page.referral.referralLink
                                }
                                Text {
                                    objectName: "referralLinkText"
                                    visible: !qr.valid && page.referral.referralLink !== ""
                                    anchors.centerIn: parent
                                    width: parent.width - 8
                                    text: page.referral.referralLink
                                    font.bold: true
                                    wrapMode: Text.WrapAnywhere
                                    horizontalAlignment: Text.AlignHCenter
                                    Accessible.name: text
                                }
                            }
                            Label {
                                objectName: "shareCodeLabel"
                                text: (page.rev, Localisation.text("share_code"))
                                font.bold: true
                                horizontalAlignment: Text.AlignHCenter
                            }
                            Label {
                                objectName: "shareCode"
                                text: page.referral.shareCode
                                font.pixelSize: 24
                                font.bold: true
                                horizontalAlignment: Text.AlignHCenter
                            }
                        }
                    }

                    WideButton {
                        objectName: "shareButton"
                        text: (page.rev, Localisation.text("share_button"))
                        onClicked: page.referral.share(shareCard)
                    }
                }
            }

            Rectangle {
                objectName: "pointsCardBox"
                width: parent.width
                height: pointsColumn.implicitHeight + 24
                border.color: "#DDDDDD"
                radius: 8
                Column {
                    id: pointsColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Label {
                        objectName: "balanceLabel"
                        text: (page.rev, Localisation.text("balance_point"))
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Label {
                        objectName: "pointBalance"
                        text: String(page.referral.points)
                        font.pixelSize: 28
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Repeater {
                        model: page.referral.planRows
                        delegate: RadioButton {
                            id: row
                            required property int index
                            required property var modelData
                            objectName: "pointPlan_" + row.index
                            width: pointsColumn.width
                            checked: page.referral.hasSelection && page.referral.selectedPid === row.modelData.pid
                            Accessible.name: row.modelData.name + " " + row.modelData.cost
                            onClicked: page.referral.selectPlan(row.modelData.pid)
                            contentItem: Row {
                                leftPadding: row.indicator.width + 8
                                spacing: 12
                                Text {
                                    objectName: "pointPlanName_" + row.index
                                    text: row.modelData.name
                                    font.pixelSize: 13
                                    font.bold: true
                                    anchors.verticalCenter: parent.verticalCenter
                                    Accessible.name: text
                                }
                                Text {
                                    objectName: "pointPlanCost_" + row.index
                                    visible: text !== ""
                                    text: row.modelData.cost
                                    font.pixelSize: 13
                                    anchors.verticalCenter: parent.verticalCenter
                                    Accessible.name: text
                                }
                            }
                        }
                    }
                    WideButton {
                        objectName: "redeemButton"
                        visible: page.referral.hasSelection
                        colour: page.referral.points > 0 ? Theme.primary : "grey"
                        text: (page.rev, Localisation.text("redeem_pass"))
                        onClicked: page.referral.redeem()
                    }
                }
            }

            Rectangle {
                objectName: "referralExplanationBox"
                width: parent.width
                height: explanation.implicitHeight + 24
                border.color: "#DDDDDD"
                radius: 8
                Column {
                    id: explanation
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Label {
                        objectName: "referralHeader"
                        text: (page.rev, Localisation.text("referral_header"))
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Label { objectName: "shareMethodHeader"; text: (page.rev, Localisation.text("share_method_header")); font.bold: true }
                    Label { objectName: "shareMethodBody"; text: (page.rev, Localisation.text("share_method_body")) }
                    Label { objectName: "pointRewardHeader"; text: (page.rev, Localisation.text("point_reward_header")); font.bold: true }
                    Label { objectName: "pointRewardBody"; text: (page.rev, Localisation.text("point_reward_body")) }
                    Label { objectName: "pointRewardFootnote"; text: (page.rev, Localisation.text("point_reward_footnote")) }
                }
            }

            WideButton {
                objectName: "historyButton"
                text: (page.rev, Localisation.text("history_button"))
                onClicked: page.referral.openHistory()
            }
        }
    }
}
