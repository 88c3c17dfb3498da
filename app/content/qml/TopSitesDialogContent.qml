import QtQuick
import Vesk

// The recommended sites as the dialog after a connection comes up: the
// title over the page's content; the banner pinned over the top when its
// ad asks for it.
Item {
    id: content
    property int dialogId: 0
    property TopSitesState sites: null
    readonly property int rev: Localisation.revision
    objectName: "topSitesDialog"
    width: parent ? parent.width : 340
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 10
        Text {
            objectName: "topSitesDialogTitle"
            width: parent.width
            text: (content.rev, Localisation.text("top_sites"))
            font.pixelSize: 26
            font.weight: 700
            color: Theme.primary
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        TopSitesBody {
            width: parent.width
            sites: content.sites
            anchoredBannerHeight: anchored.height
        }
    }

    AnchoredAdBanner {
        id: anchored
        objectName: "topSitesDialogAnchoredAd"
        host: content.sites ? content.sites.banner : null
        anchors { left: parent.left; right: parent.right; top: parent.top }
    }
}
