import QtQuick
import QtQuick.Controls
import Vesk

// The about screen: the brand logo, the version, what the application is
// for, the update check and, for administrators, the diagnostics section.
PageFrame {
    id: page
    objectName: "aboutPage"
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property AboutState about: routePage.state as AboutState

    HintScrollView {
        anchors.fill: parent
        padding: 20

        Column {
            id: column
            width: parent.width

            Image {
                objectName: "aboutLogo"
                visible: page.about.logo !== ""
                source: page.about.logo
                width: column.width
                height: visible ? 150 : 0
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Logo")
            }
            Item { width: 1; height: 30 }
            Text {
                objectName: "aboutVersion"
                width: column.width
                text: (page.rev, Localisation.text("version_current", { version: page.about.version }))
                font.pixelSize: 20
                font.weight: 700
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Item { width: 1; height: 40 }
            Text {
                objectName: "aboutIntent"
                width: column.width
                text: (page.rev, Localisation.text("app_intent"))
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Item { width: 1; height: 30 }
            Button {
                id: updateButton
                objectName: "updateCheckButton"
                visible: page.about.updateButtonShown
                width: column.width
                height: 50
                text: (page.rev, Localisation.text("update_check"))
                Accessible.name: text
                background: Rectangle { color: Theme.primary; radius: 8 }
                contentItem: Text {
                    objectName: "updateCheckLabel"
                    text: updateButton.text
                    font.pixelSize: 20
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.name: text
                }
                onClicked: page.about.checkForUpdate()
            }
            // The section is handed its state once, and goes before its state does.
            Loader {
                objectName: "aboutDiagnostics"
                width: column.width
                readonly property DiagnosticsState section: page.about.diagnostics
                function follow() {
                    if (section) setSource("DiagnosticsSection.qml", { state: section })
                    else source = ""
                }
                onSectionChanged: follow()
                Component.onCompleted: follow()
            }
        }
    }
}
