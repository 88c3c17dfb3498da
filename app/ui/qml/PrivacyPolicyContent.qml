// The HTML body of the consent dialog; the dialog hands it its text as the
// "html" of its content properties.
NoticeHtml {
    objectName: "privacyPolicyContent"
    width: parent ? parent.width : 360
}
