pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// What the recommended-sites page and dialog show under their title: the
// "top_sites_header" banner inside the content, the do-not-show switch with
// the link to more sites, in the dialog the stay-open switch and the
// countdown, an empty list's refresh, and the sites' tiles.
Column {
    id: body
    property TopSitesState sites: null
    // Room for a banner pinned over the top of the screen.
    property real anchoredBannerHeight: 0
    readonly property int rev: Localisation.revision
    readonly property bool ready: body.sites !== null
    objectName: "topSitesBody"
    spacing: 10

    function tr(key: string, params: var): string {
        return (body.rev, Localisation.text(key, params || {}))
    }

    Item { objectName: "topSitesBannerSpacer"; width: 1; height: body.anchoredBannerHeight }
    AdSlot {
        id: headerAd
        readonly property bool inPage: body.ready && body.sites.banner.slotState !== null && !body.sites.banner.anchored
        objectName: "topSitesHeaderAd"
        visible: inPage
        x: 15
        width: parent.width - 30
        slotState: inPage ? body.sites.banner.slotState : null
    }
    Item { width: 1; height: headerAd.visible ? 20 : 0 }

    BusyIndicator {
        objectName: "topSitesLoading"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: body.ready && body.sites.loading
        running: visible
        Accessible.name: qsTr("Loading")
    }

    Column {
        objectName: "topSitesControls"
        width: parent.width
        spacing: 10
        visible: body.ready && !body.sites.loading

        Row {
            spacing: 6
            Switch {
                id: doNotShow
                objectName: "sitesDoNotShowSwitch"
                checked: body.ready && !body.sites.showOnConnect
                Accessible.name: doNotShowLabel.text
                onToggled: {
                    body.sites.setDoNotShow(checked)
                    checked = Qt.binding(() => body.ready && !body.sites.showOnConnect)
                }
            }
            Text {
                id: doNotShowLabel
                objectName: "sitesDoNotShowLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: body.ready ? body.tr(body.sites.switchLabelKey, {}) : ""
                Accessible.role: Accessible.Button
                Accessible.name: text
                TapHandler { onTapped: body.sites.toggleDoNotShow() }
            }
            Button {
                objectName: "topSitesMoreButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: body.ready && body.sites.moreLinkShown
                flat: true
                text: body.tr("top_sites_more", {})
                Accessible.name: text
                onClicked: body.sites.openMore()
            }
        }

        Row {
            objectName: "sitesStayOpenRow"
            visible: body.ready && body.sites.popup
            spacing: 6
            Switch {
                id: stayOpen
                objectName: "sitesStayOpenSwitch"
                checked: body.ready && body.sites.stayOpen
                Accessible.name: stayOpenLabel.text
                onToggled: {
                    body.sites.setStayOpen(checked)
                    checked = Qt.binding(() => body.ready && body.sites.stayOpen)
                }
            }
            Text {
                id: stayOpenLabel
                objectName: "sitesStayOpenLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: body.tr("stay_open", {})
                Accessible.role: Accessible.Button
                Accessible.name: text
                TapHandler { onTapped: body.sites.toggleStayOpen() }
            }
        }
        Text {
            objectName: "sitesCountdown"
            visible: body.ready && body.sites.popup && body.sites.countdownRunning
            width: parent.width
            wrapMode: Text.Wrap
            text: body.ready ? body.tr("seconds_till_dismiss", { seconds: body.sites.secondsLeft,
                                                                second_unit: body.tr("second_unit", {}) }) : ""
            Accessible.name: text
        }

        Column {
            objectName: "topSitesEmpty"
            visible: body.ready && body.sites.sites.length === 0
            width: parent.width
            spacing: 20
            Text {
                objectName: "topSitesEmptyText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: body.tr("empty_content", {})
                Accessible.name: text
            }
            Button {
                objectName: "topSitesRefreshButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: body.tr("refresh", {})
                Accessible.name: text
                onClicked: body.sites.refresh()
            }
        }
    }

    // The tiles in rows, spread evenly, 5 between tiles and 25 between rows.
    Flow {
        id: tiles
        readonly property int perRow: Math.max(1, Math.floor((body.width + 5) / 95))
        objectName: "topSitesTiles"
        x: Math.max(0, (body.width - (perRow * 95 - 5)) / 2)
        width: perRow * 95 - 5
        spacing: 5
        Repeater {
            model: body.ready ? body.sites.sites : []
            delegate: Item {
                id: cell
                required property int index
                required property var modelData
                width: 90
                height: siteTile.height + 20
                SiteLinkTiles {
                    id: siteTile
                    index: cell.index
                    site: cell.modelData
                    sites: body.sites
                }
            }
        }
    }
}
