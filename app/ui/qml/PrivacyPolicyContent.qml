import QtQuick

// The HTML body of the consent dialog; the dialog passes its text in
// contentProperties.
NoticeHtml {
    objectName: "privacyPolicyContent"
    width: parent ? parent.width : 360
    html: (typeof dlg !== "undefined" && dlg.dialog.contentProperties) ? dlg.dialog.contentProperties.html || "" : ""
}
