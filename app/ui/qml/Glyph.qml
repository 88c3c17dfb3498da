import QtQuick
import Vesk

// One Material Icons glyph. Its label names it for assistive technology.
Text {
    // A MaterialIcon (what the icon means); none draws nothing.
    property int code: MaterialIcon.None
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
