import QtQuick

// The place of one advertisement of a region. Advertisements come with the
// content screens; until then the slot is empty and takes no room.
Item {
    property string region: ""
    property var ad: null
    signal changeRequested()
    height: 0
}
