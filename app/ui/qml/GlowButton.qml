import QtQuick
import Vesk

// The circular button with a glow, carrying the home screen's connect control.
// The glow is the face's shadow: a disc of the glow colour reaching glowSpread
// beyond the face, its edge blurred over glowBlur. Both it and the press ripple
// are painted (a radial gradient, a clipped circle): no shader effect module is
// needed, and nothing is painted while neither shows.
Item {
    id: button
    property color glowColor: "transparent"
    property real glowSpread: 0
    property real glowBlur: 30
    property color fillColor: Theme.swatch["50"] !== undefined ? Theme.swatch["50"] : "white"
    // What the button does, for assistive technology.
    property string label: ""
    default property alias child: face.data
    signal pressed()

    // The glow as drawn: it moves to a new colour or spread over 300 ms.
    property color shownGlowColor: glowColor
    property real shownGlowSpread: glowSpread
    Behavior on shownGlowColor { ColorAnimation { id: colourFade; duration: 300 } }
    Behavior on shownGlowSpread { NumberAnimation { id: spreadFade; duration: 300 } }

    onShownGlowColorChanged: glow.requestPaint()

    objectName: "glowButton"
    width: 150
    height: 150
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.pressed()

    Canvas {
        id: glow
        objectName: button.objectName + "Glow"
        // The blur radius as a normal distribution's deviation, as shadows take it.
        readonly property real sigma: button.glowBlur * 0.57735 + 0.5
        readonly property real reach: button.width / 2 + Math.max(0, button.shownGlowSpread)
        // Whether the glow has reached the colour and spread it was given.
        readonly property bool settled: !colourFade.running && !spreadFade.running
        anchors.centerIn: parent
        width: Math.ceil(2 * (reach + 3 * sigma))
        height: width
        visible: button.shownGlowColor.a > 0
        onReachChanged: requestPaint()
        onSigmaChanged: requestPaint()
        onVisibleChanged: if (visible) requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const centre = width / 2;
            const c = button.shownGlowColor;
            const gradient = ctx.createRadialGradient(centre, centre, 0, centre, centre, centre);
            // The share of a blurred edge that covers a point k deviations
            // beyond it (the normal distribution's upper tail).
            const tail = [[-3, 0.9987], [-2, 0.9772], [-1.5, 0.9332], [-1, 0.8413], [-0.5, 0.6915], [0, 0.5],
                          [0.5, 0.3085], [1, 0.1587], [1.5, 0.0668], [2, 0.0228], [3, 0]];
            if (reach - 3 * sigma > 0) gradient.addColorStop(0, Qt.rgba(c.r, c.g, c.b, c.a));
            for (const [k, share] of tail) {
                const r = reach + k * sigma;
                if (r < 0) continue;
                gradient.addColorStop(Math.min(1, r / centre), Qt.rgba(c.r, c.g, c.b, c.a * share));
            }
            ctx.fillStyle = gradient;
            ctx.fillRect(0, 0, width, height);
        }
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 150
        color: button.fillColor
        Behavior on color { ColorAnimation { duration: 300 } }

        // The press ripple, ink under the child: it spreads from where the face
        // was pressed while the button is held, clipped to the round face, and
        // fades once let go.
        Canvas {
            id: ripple
            objectName: button.objectName + "Ripple"
            property real originX: width / 2
            property real originY: height / 2
            // How far the spread has gone, 0 to 1; it slows towards the end.
            property real progress: 0
            // Far enough from any point of the face to cover all of it.
            readonly property real fullSpread: Math.hypot(Math.abs(originX - width / 2) + width / 2,
                                                          Math.abs(originY - height / 2) + height / 2)
            anchors.fill: parent
            opacity: 0
            visible: opacity > 0
            onProgressChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI);
                ctx.clip();
                ctx.beginPath();
                ctx.arc(originX, originY, fullSpread * (1 - Math.pow(1 - progress, 3)), 0, 2 * Math.PI);
                ctx.fillStyle = Qt.rgba(0.53, 0.53, 0.53, 0.4);
                ctx.fill();
            }
            function start(x: real, y: real) {
                fade.stop();
                originX = x;
                originY = y;
                // Every press spreads from nothing: the last let-go left the
                // spread where it had reached.
                progress = 0;
                grow.from = 0;
                opacity = 1;
                grow.duration = 1000;
                grow.restart();
            }
            // Let go: the ripple completes quickly, then fades.
            function finish() {
                if (opacity === 0) return;
                grow.stop();
                grow.duration = 225;
                grow.from = progress;
                grow.start();
                fade.restart();
            }
            NumberAnimation {
                id: grow
                target: ripple
                property: "progress"
                from: 0
                to: 1
            }
            NumberAnimation {
                id: fade
                target: ripple
                property: "opacity"
                to: 0
                duration: 375
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        onPressed: (mouse) => ripple.start(mouse.x, mouse.y)
        onReleased: ripple.finish()
        onCanceled: ripple.finish()
        onClicked: button.pressed()
    }
}
