pragma ComponentBehavior: Bound

import QtQuick
import Vesk

// The referral share sheet's body: its title and a wrapping row of action
// tiles (the dialog adds the close icon).
Column {
    id: view
    objectName: "referralShareSheet"
    required property ReferralShareSheet sheet
    property int dialogId: 0
    readonly property int rev: Localisation.revision
    width: parent ? parent.width : 320
    spacing: 16

    component Tile: Item {
        id: tile
        property int glyph: 0
        property string label: ""
        signal activated()
        width: 80
        height: 65 + tileLabel.implicitHeight + 6
        Accessible.role: Accessible.Button
        Accessible.name: tile.label
        Accessible.onPressAction: tile.activated()
        Rectangle {
            objectName: tile.objectName + "Box"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 65
            height: 65
            radius: 8
            color: "#F2F2F2"
            Glyph {
                objectName: tile.objectName + "Glyph"
                anchors.centerIn: parent
                code: tile.glyph
                label: tile.label
                font.pixelSize: 30
            }
        }
        Text {
            id: tileLabel
            objectName: tile.objectName + "Label"
            y: 71
            width: parent.width
            text: tile.label
            font.bold: true
            font.pixelSize: 12
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.name: text
        }
        MouseArea { anchors.fill: parent; onClicked: tile.activated() }
    }

    Text {
        objectName: "shareActionTitle"
        width: view.width
        text: (view.rev, Localisation.text("share_action_title"))
        font.pixelSize: 20
        font.bold: true
        wrapMode: Text.Wrap
        Accessible.name: text
    }

    Flow {
        width: view.width
        spacing: 12
        Tile {
            objectName: "share_action_code"
            visible: view.sheet.hasQrValue
            glyph: MaterialIcon.QrCode
            label: (view.rev, Localisation.text("share_action_code"))
            onActivated: view.sheet.shareQrCode()
        }
        Tile {
            objectName: "share_action_code_save"
            visible: view.sheet.hasQrValue
            glyph: MaterialIcon.Download
            label: (view.rev, Localisation.text("share_action_code_save"))
            onActivated: view.sheet.saveQrCode()
        }
        Tile {
            objectName: "share_action_link"
            visible: view.sheet.hasLink
            glyph: MaterialIcon.Share
            label: (view.rev, Localisation.text("share_action_link"))
            onActivated: view.sheet.shareLink()
        }
        Tile {
            objectName: "share_action_link_copy"
            visible: view.sheet.hasLink
            glyph: MaterialIcon.Link
            label: (view.rev, Localisation.text("share_action_link_copy"))
            onActivated: view.sheet.copyLink()
        }
        Tile {
            objectName: "share_action_code_copy"
            visible: view.sheet.hasShareCode
            glyph: MaterialIcon.Copy
            label: (view.rev, Localisation.text("share_action_code_copy"))
            onActivated: view.sheet.copyCode()
        }
    }
}
