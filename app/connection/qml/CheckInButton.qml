import QtQuick

// The second cell of the home header row: the daily check-in. It comes with
// the plans screens; until then its place stays empty.
Item {
    objectName: "checkInButton"
}
