import Vesk

// The recommended sites as a page of their own: the tiles under the page
// frame, the banner pinned over the top when its ad asks for it.
PageFrame {
    id: page
    objectName: "topSitesPage"
    title: (rev, Localisation.text("top_sites"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property TopSitesState sites: routePage.state as TopSitesState

    HintScrollView {
        id: scroll
        anchors.fill: parent
        padding: 15
        TopSitesBody {
            width: scroll.width - 2 * scroll.padding
            sites: page.sites
            anchoredBannerHeight: anchored.height
        }
    }

    AnchoredAdBanner {
        id: anchored
        objectName: "topSitesAnchoredAd"
        host: page.sites ? page.sites.banner : null
        anchors { left: parent.left; right: parent.right; top: parent.top }
    }
}
