import QtQuick
import Vesk.Content 1.0

// A notice text rendered as HTML with the notice style sheet; links open
// through the application's URL opener.
Text {
    id: notice
    property string html: ""
    property var styleOverrides: ({})
    objectName: "noticeHtml"
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    text: Notices.render(html, styleOverrides)
    onLinkActivated: (link) => Notices.openLink(link)
}
