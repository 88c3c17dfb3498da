import QtQuick
import Vesk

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
    Accessible.name: Notices.plainText(html)
    onLinkActivated: (link) => Notices.openLink(link)
}
