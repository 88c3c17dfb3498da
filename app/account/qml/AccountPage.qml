pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The signed-in account: greeting, the access type's badge, the plan card
// and plan list, and the delete button when the configuration allows it.
PageFrame {
    id: page
    objectName: "accountPage"
    title: (rev, Localisation.text("my_account_title"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property AccountPageState account: routePage.state as AccountPageState
    readonly property PlanStatusCardState card: account.planCard as PlanStatusCardState
    readonly property MyPlanSectionState plans: account.myPlan as MyPlanSectionState

    Flickable {
        id: scroll
        objectName: "accountScroll"
        anchors.fill: parent
        contentHeight: body.height + 40
        clip: true

        Column {
            id: body
            x: 20
            y: 20
            width: scroll.width - 40
            spacing: 16

            Text {
                objectName: "accountGreeting"
                width: parent.width
                text: (page.rev, page.account.greeting)
                font.pixelSize: 20
                font.weight: 700
                wrapMode: Text.Wrap
                Accessible.name: text
            }

            Row {
                objectName: "accountTypeRow"
                spacing: 8
                Image {
                    objectName: "accountBadgeImage"
                    visible: page.account.badgeImage !== ""
                    source: page.account.badgeImage
                    width: 28
                    height: 28
                    fillMode: Image.PreserveAspectFit
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.role: Accessible.Graphic
                    Accessible.name: page.account.typeLabel
                }
                Glyph {
                    objectName: "accountBadgeGlyph"
                    visible: page.account.badgeImage === ""
                    code: MaterialIcon.PlanBadge
                    label: page.account.typeLabel
                    font.pixelSize: 28
                    color: "#F8B500"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "accountTypeLabel"
                    text: (page.rev, page.account.typeLabel)
                    font.pixelSize: 16
                    font.weight: 700
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: text
                }
            }

            PlanStatusCard {
                width: parent.width
                cardState: page.card
            }

            MyPlanSection {
                width: parent.width
                plansState: page.plans
            }

            Button {
                id: deleteButton
                objectName: "deleteAccountButton"
                visible: page.account.deletionAllowed
                enabled: !page.account.deleting
                width: parent.width
                height: 50
                text: (page.rev, Localisation.text("delete_account"))
                Accessible.name: text
                background: Rectangle { color: "#F44336"; radius: 8 }
                contentItem: Text {
                    objectName: "deleteAccountButtonLabel"
                    text: deleteButton.text
                    color: "white"
                    font.pixelSize: 16
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.name: text
                }
                onClicked: page.account.onDeleteAccountTap()
            }
        }
    }
}
