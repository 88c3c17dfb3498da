import QtQuick
import Vesk

// A notice text rendered as HTML with the notice style sheet; its pictures
// come through the image cache with a progress ring, and its links open
// through the application's URL opener.
NoticeView {
    id: notice
    property string html: ""
    property var styleOverrides: ({})
    // A host that decides how its links open (an advertisement) turns this
    // off and takes linkActivated itself.
    property bool opensLinks: true
    // A host that shows no text at present turns this off: nothing is
    // rendered, since even an empty notice takes its style sheet through
    // the renderer.
    property bool rendering: true
    objectName: "noticeHtml"
    renderedHtml: rendering ? Notices.render(html, styleOverrides) : ""
    Accessible.role: Accessible.StaticText
    Accessible.name: rendering ? Notices.plainText(html) : ""
    onLinkActivated: (link) => { if (notice.opensLinks) Notices.openLink(link) }
}
