import QtQuick
import QtQuick.Controls
import Vesk.Home 1.0

// The home screen: header buttons, the header row, the notice bar, the
// connect button with its ring and status, the node panel and the footer ad.
PageFrame {
    id: page
    objectName: "homeScreen"
    leadingWidth: 112
    leading: headerButtons
    actions: [appBarButtons]

    readonly property color mainColour: theme.primary
    readonly property color ruleColour: "#EB363A"
    readonly property color ringColour: home.lastGlobalMode ? mainColour : ruleColour
    readonly property int rev: localisation.revision

    // The state the route built for this page.
    readonly property var home: routePage ? routePage.state : null
    Component.onDestruction: if (home) home.mounted = false

    Component {
        id: headerButtons
        Row {
            Item { width: 8; height: 1 }
            ToolButton {
                objectName: "menuButton"
                ToolTip.text: qsTr("Open navigation menu")
                contentItem: Text {
                    text: sharedViews.glyph(home.icon("menu", 0xE5D2))
                    font.family: "Material Icons"; font.pixelSize: 24; color: theme.primary
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                onClicked: home.openMenu()
            }
            ToolButton {
                objectName: "loginButton"
                visible: !account.signedIn
                ToolTip.text: (page.rev, localisation.text("login"))
                contentItem: Text {
                    text: sharedViews.glyph(account.userType === "anonymous" ? 0xE496 : 0xE491)
                    font.family: "Material Icons"; font.pixelSize: 24; color: theme.primary
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                onClicked: home.loginPressed()
            }
        }
    }

    Component {
        id: appBarButtons
        Row {
            Repeater {
                model: home.appBarButtons
                ToolButton {
                    objectName: "appBarMenu_" + modelData.route
                    Accessible.name: modelData.title
                    contentItem: Text {
                        text: sharedViews.glyph(modelData.codePoint)
                        font.family: "Material Icons"; font.pixelSize: 24; color: theme.primary
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        transform: Scale { xScale: modelData.mirrored ? -1 : 1; origin.x: 12 }
                    }
                    onClicked: home.openAppBarRoute(modelData.route)
                }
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
                TimeLeftIndicator { width: headerRow.cell; height: parent.height }
                CheckInButton { width: headerRow.cell; height: parent.height }
                Button {
                    objectName: "shareButton"
                    width: headerRow.cell
                    height: 42
                    flat: true
                    anchors.verticalCenter: parent.verticalCenter
                    background: Rectangle { radius: 8; color: "#F2F2F2" }
                    contentItem: Row {
                        spacing: 4
                        Text {
                            text: sharedViews.glyph(0xE45C)
                            font.family: "Material Icons"; font.pixelSize: 18; color: theme.primary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: (page.rev, localisation.text("share_home"))
                            font.pixelSize: 10
                            horizontalAlignment: Text.AlignHCenter
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onClicked: home.openShare()
                }
            }

            Item {
                id: noticeBar
                objectName: "noticeBar"
                visible: home.noticeBar !== ""
                width: parent.width
                height: visible ? 42 : 0
                clip: true
                Text {
                    id: marquee
                    text: home.noticeBar
                    font.pixelSize: 16
                    anchors.verticalCenter: parent.verticalCenter
                    NumberAnimation on x {
                        running: noticeBar.visible
                        loops: Animation.Infinite
                        from: noticeBar.width
                        to: -marquee.implicitWidth - 100
                        duration: Math.max(1, (noticeBar.width + marquee.implicitWidth + 100) / 50 * 1000)
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: home.openNoticeLink() }
            }

            Item { width: 1; height: 30 }

            GlowButton {
                id: connectButton
                objectName: "connectButton"
                anchors.horizontalCenter: parent.horizontalCenter
                glowColor: home.statusKey === "connected" ? page.ringColour : "transparent"
                glowSpread: home.statusKey === "connected" ? 70 : 0
                glowBlur: 30
                fillColor: "#EEEEEE"
                onPressed: home.onConnectButtonTap()

                Item {
                    objectName: "connectRing"
                    width: 145; height: 145
                    anchors.centerIn: parent
                    Image {
                        id: centre
                        visible: home.connectionImage !== ""
                        source: home.connectionImage
                        height: 92
                        fillMode: Image.PreserveAspectFit
                        anchors.centerIn: parent
                        anchors.verticalCenterOffset: -3
                        opacity: home.ringOpacity
                    }
                    Text {
                        visible: !centre.visible
                        text: sharedViews.glyph(0xE8AC)
                        font.family: "Material Icons"
                        font.pixelSize: 72
                        color: page.ringColour
                        opacity: home.ringOpacity
                        anchors.centerIn: parent
                        anchors.verticalCenterOffset: -3
                    }
                    ConnectRingPainter {
                        id: ring
                        anchors.fill: parent
                        anchors.margins: -strokeWidth / 2
                        color: page.ringColour
                        opacity: home.ringOpacity
                        strokeWidth: 6
                        dashCount: home.dashCount
                        property bool spinning: home.spinning
                        property bool disconnecting: home.disconnecting
                        onSpinningChanged: ring.restartTurn()
                        onDisconnectingChanged: ring.restartTurn()
                        function restartTurn() {
                            if (!spinning) { turn.stop(); return }
                            turn.from = disconnecting ? Math.PI : -Math.PI
                            turn.to = disconnecting ? -Math.PI : Math.PI
                            turn.restart()
                        }
                        Component.onCompleted: restartTurn()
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
                objectName: "statusText"
                anchors.horizontalCenter: parent.horizontalCenter
                property string key: home.statusKey
                text: (page.rev, localisation.text(home.statusKey))
                font.bold: true
                font.pixelSize: 16
                color: "black"
            }

            Item { width: 1; height: 30 }

            NodeSelectionPanel {
                panelState: page.home ? page.home.selectionPanel : null
                anchors.horizontalCenter: parent.horizontalCenter
            }

            AdSlot {
                objectName: "homeFooterAd"
                region: "home_footer"
                width: parent.width
            }
        }
    }

    AnchoredAdBanner {
        objectName: "anchoredFooterAd"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
    }

    Component.onCompleted: Qt.callLater(home.firstFrame)
}
