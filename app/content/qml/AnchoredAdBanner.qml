import QtQuick

// The banner anchored at the bottom edge of the home screen, on a black band.
// Advertisements come with the content screens; until then nothing is drawn.
Item {
    property var ad: null
    signal changeRequested()
    height: 0
}
