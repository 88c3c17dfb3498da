import QtQuick

// The first cell of the home header row: the plan's time or data left.
// It comes with the plans screens; until then its place stays empty.
Item {
    objectName: "timeLeftIndicator"
}
