pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Vesk

// The home screen: header buttons, the header row, the notice bar, the
// connect button with its ring and status, the node panel and the footer ad.
PageFrame {
    id: page
    objectName: "homeScreen"
    leadingWidth: 112

    required property RoutePage routePage
    // The state the route built for this page.
    readonly property HomeState home: routePage.state as HomeState

    readonly property color mainColour: Theme.primary
    readonly property color ruleColour: "#EB363A"
    readonly property color ringColour: home.lastGlobalMode ? mainColour : ruleColour
    readonly property bool connected: home.phase === TunnelPhase.Connected
    readonly property int rev: Localisation.revision

    // The page may outlive its route's state by a moment while both are released.
    Component.onDestruction: if (page.home) page.home.mounted = false

    leading: Row {
        Item { width: 8; height: 1 }
        ToolButton {
            objectName: "menuButton"
            ToolTip.text: qsTr("Open navigation menu")
            Accessible.name: ToolTip.text
            contentItem: Glyph {
                objectName: "menuButtonGlyph"
                code: page.home.icon("menu", MaterialIcon.Menu)
                label: qsTr("Open navigation menu")
            }
            onClicked: page.home.openMenu()
        }
        ToolButton {
            objectName: "loginButton"
            visible: !Account.signedIn
            ToolTip.text: (page.rev, Localisation.text("login"))
            Accessible.name: ToolTip.text
            contentItem: Glyph {
                objectName: "loginButtonGlyph"
                code: Account.userKind === UserKind.Anonymous ? MaterialIcon.NoAccount : MaterialIcon.Guest
                label: (page.rev, Localisation.text("login"))
            }
            onClicked: page.home.loginPressed()
        }
    }

    actions: Row {
        Repeater {
            model: page.home.appBarButtons
            ToolButton {
                id: appBarButton
                required property var modelData
                objectName: "appBarMenu_" + modelData.route
                Accessible.name: modelData.title
                contentItem: Glyph {
                    objectName: "appBarMenuGlyph_" + appBarButton.modelData.route
                    code: appBarButton.modelData.codePoint
                    label: appBarButton.modelData.title
                    transform: Scale { xScale: appBarButton.modelData.mirrored ? -1 : 1; origin.x: 12 }
                }
                onClicked: page.home.openAppBarRoute(modelData.route)
            }
        }
    }

    Flickable {
        id: scroll
        objectName: "homeScroll"
        anchors.fill: parent
        contentHeight: body.height + 20
        clip: true

        Column {
            id: body
            width: scroll.width
            spacing: 0

            Row {
                id: headerRow
                objectName: "headerRow"
                width: parent.width
                height: 52
                readonly property real cell: (width - 40) / 3
                spacing: 10
                leftPadding: 10
                TimeLeftIndicator {
                    width: headerRow.cell
                    indicatorState: page.home.timeLeft
                    anchors.verticalCenter: parent.verticalCenter
                }
                CheckInButton { checkIn: page.home.checkIn; width: headerRow.cell }
                Button {
                    id: shareButton
                    readonly property string label: (page.rev, Localisation.text("share_home"))
                    objectName: "shareButton"
                    width: headerRow.cell
                    height: 42
                    flat: true
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: label
                    background: Rectangle { radius: 8; color: "#F2F2F2" }
                    contentItem: Row {
                        spacing: 4
                        Glyph {
                            objectName: "shareButtonGlyph"
                            code: MaterialIcon.Share
                            label: shareButton.label
                            font.pixelSize: 18
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            objectName: "shareButtonLabel"
                            text: shareButton.label
                            font.pixelSize: 10
                            horizontalAlignment: Text.AlignHCenter
                            anchors.verticalCenter: parent.verticalCenter
                            Accessible.name: text
                        }
                    }
                    onClicked: page.home.openShare()
                }
            }

            Item {
                id: noticeBar
                objectName: "noticeBar"
                visible: page.home.noticeBar !== ""
                width: parent.width
                height: visible ? 42 : 0
                clip: true
                Accessible.role: Accessible.Button
                Accessible.name: marquee.text
                Text {
                    id: marquee
                    objectName: "noticeBarText"
                    text: page.home.noticeBar
                    font.pixelSize: 16
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: text
                    NumberAnimation on x {
                        running: noticeBar.visible
                        loops: Animation.Infinite
                        from: noticeBar.width
                        to: -marquee.implicitWidth - 100
                        duration: Math.max(1, (noticeBar.width + marquee.implicitWidth + 100) / 50 * 1000)
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: page.home.openNoticeLink() }
            }

            Item { width: 1; height: 30 }

            GlowButton {
                id: connectButton
                objectName: "connectButton"
                label: statusText.text
                anchors.horizontalCenter: parent.horizontalCenter
                glowColor: page.connected ? page.ringColour : "transparent"
                glowSpread: page.connected ? 70 : 0
                glowBlur: 30
                fillColor: "#EEEEEE"
                onPressed: page.home.onConnectButtonTap()

                Item {
                    objectName: "connectRing"
                    width: 145; height: 145
                    anchors.centerIn: parent
                    Image {
                        id: centre
                        objectName: "connectionImage"
                        Accessible.role: Accessible.Graphic
                        Accessible.name: statusText.text
                        visible: page.home.connectionImage !== ""
                        source: page.home.connectionImage
                        height: 92
                        fillMode: Image.PreserveAspectFit
                        anchors.centerIn: parent
                        anchors.verticalCenterOffset: -3
                        opacity: page.home.ringOpacity
                    }
                    Glyph {
                        objectName: "connectGlyph"
                        visible: !centre.visible
                        code: MaterialIcon.Connect
                        label: statusText.text
                        font.pixelSize: 72
                        color: page.ringColour
                        opacity: page.home.ringOpacity
                        anchors.centerIn: parent
                        anchors.verticalCenterOffset: -3
                    }
                    ConnectRingPainter {
                        id: ring
                        anchors.fill: parent
                        anchors.margins: -strokeWidth / 2
                        color: page.ringColour
                        opacity: page.home.ringOpacity
                        strokeWidth: 6
                        dashCount: page.home.dashCount
                        property bool spinning: page.home.spinning
                        property bool disconnecting: page.home.disconnecting
                        onSpinningChanged: ring.restartTurn()
                        onDisconnectingChanged: ring.restartTurn()
                        function restartTurn() {
                            if (!ring.spinning) { turn.stop(); return }
                            turn.from = ring.disconnecting ? Math.PI : -Math.PI
                            turn.to = ring.disconnecting ? -Math.PI : Math.PI
                            turn.restart()
                        }
                        Component.onCompleted: ring.restartTurn()
                        NumberAnimation on angle {
                            id: turn
                            running: false
                            loops: Animation.Infinite
                            duration: 3000
                        }
                    }
                }
            }

            Item { width: 1; height: 20 }

            Text {
                id: statusText
                objectName: "statusText"
                anchors.horizontalCenter: parent.horizontalCenter
                property string key: page.home.statusKey
                text: (page.rev, Localisation.text(page.home.statusKey))
                font.bold: true
                font.pixelSize: 16
                color: "black"
                Accessible.name: text
            }

            Item { width: 1; height: 30 }

            NodeSelectionPanel {
                panelState: page.home.selectionPanel
                anchors.horizontalCenter: parent.horizontalCenter
            }

            // The footer ad inside the content, 15 from the sides and 30
            // above what follows, unless it is pinned at the bottom edge.
            AdSlot {
                id: footerAd
                readonly property bool inPage: page.home.footerBanner.slotState !== null && !page.home.footerBanner.anchored
                objectName: "homeFooterAd"
                visible: inPage
                x: 15
                width: parent.width - 30
                slotState: inPage ? page.home.footerBanner.slotState : null
            }
            Item { width: 1; height: footerAd.visible ? 30 : 0 }
            // Room for the anchored banner, so that it hides nothing.
            Item { objectName: "anchoredFooterSpacer"; width: 1; height: anchoredFooter.height }
        }
    }

    AnchoredAdBanner {
        id: anchoredFooter
        objectName: "anchoredFooterAd"
        host: page.home.footerBanner
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
    }

    // The pop-ups follow the first frame the window draws of this page.
    Component.onCompleted: page.home.viewBuilt(page.Window.window)
}
