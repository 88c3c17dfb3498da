import QtQuick
import Vesk

// One Material Icons glyph. Its label names it for assistive technology.
Text {
    property int code: 0
    property string label: ""

    text: SharedViews.glyph(code)
    font.family: "Material Icons"
    font.pixelSize: 24
    color: Theme.primary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.Graphic
    Accessible.name: label
}
