import QtQuick

// The recommended sites, opened after a connection comes up. They come with
// the content screens; until then this view is empty.
Item {
    objectName: "topSitesPopup"
    property bool shownAfterConnecting: false
}
