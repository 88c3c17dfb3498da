import QtQuick

// The place of the update prompt shown over the home screen. It comes with
// the content screens; until then this view is empty.
Item {
    objectName: "updatePrompt"
}
