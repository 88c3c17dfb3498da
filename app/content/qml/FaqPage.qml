pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vesk

// The FAQ: the link to more help, an empty list's refresh, and under each
// category heading its questions, each opening to its answer and its link
// buttons.
PageFrame {
    id: page
    objectName: "faqPage"
    title: (rev, Localisation.text("faq_title"))
    readonly property int rev: Localisation.revision

    required property RoutePage routePage
    readonly property FaqState faq: routePage.state as FaqState

    HintScrollView {
        id: scroll
        anchors.fill: parent
        padding: 15

        Column {
            width: scroll.width - 2 * scroll.padding
            spacing: 0

            BusyIndicator {
                objectName: "faqLoading"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.faq.loading
                running: visible
                Accessible.name: qsTr("Loading")
            }
            Button {
                objectName: "faqMoreButton"
                anchors.right: parent.right
                visible: !page.faq.loading && page.faq.moreLinkShown
                flat: true
                text: (page.rev, Localisation.text("faq_more"))
                Accessible.name: text
                onClicked: page.faq.openMore()
            }
            Column {
                objectName: "faqEmpty"
                visible: !page.faq.loading && page.faq.empty
                width: parent.width
                spacing: 20
                Text {
                    objectName: "faqEmptyText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: (page.rev, Localisation.text("empty_content"))
                    Accessible.name: text
                }
                Button {
                    objectName: "faqRefreshButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: (page.rev, Localisation.text("refresh"))
                    Accessible.name: text
                    onClicked: page.faq.refresh()
                }
            }

            Repeater {
                model: page.faq.categories
                delegate: Column {
                    id: category
                    required property int index
                    required property var modelData
                    objectName: "faqCategory_" + index
                    width: parent.width
                    spacing: 0

                    NoticeHtml {
                        objectName: "faqCategoryTitle_" + category.index
                        width: parent.width
                        // The renderer takes inline styles, not a style sheet's for the body.
                        html: "<div align=\"center\" style=\"font-size: 20px; color: " + Theme.primary + ";\">" + category.modelData.name + "</div>"
                    }
                    Item { width: 1; height: 10 }
                    Repeater {
                        model: category.modelData.items
                        delegate: Column {
                            id: question
                            required property int index
                            required property var modelData
                            readonly property bool open: question.modelData.expanded === true
                            readonly property string tag: category.index + "_" + index
                            objectName: "faqItem_" + tag
                            // A rebuilt list lets go of its rows before they go.
                            width: parent ? parent.width : 0

                            Rectangle { width: parent.width; height: 1; color: Theme.primary }
                            Rectangle {
                                objectName: "faqItemHeader_" + question.tag
                                width: parent.width
                                height: heading.implicitHeight + 20
                                color: "transparent"
                                Accessible.role: Accessible.Button
                                Accessible.name: heading.Accessible.name
                                Accessible.onPressAction: page.faq.setExpanded(category.index, question.index, !question.open)
                                // The brand colour at 6 % while open.
                                Rectangle { anchors.fill: parent; color: Theme.primary; opacity: question.open ? 0.06 : 0 }
                                NoticeHtml {
                                    id: heading
                                    objectName: "faqItemTitle_" + question.tag
                                    x: 10
                                    y: 10
                                    width: parent.width - 20
                                    html: "<div style=\"font-size: 16px; color: " + (question.open ? Theme.primary : "#000000") + ";\">" + question.modelData.title + "</div>"
                                    opensLinks: false
                                }
                                MouseArea {
                                    objectName: "faqItemToggle_" + question.tag
                                    anchors.fill: parent
                                    Accessible.role: Accessible.Button
                                    Accessible.name: heading.Accessible.name
                                    onClicked: page.faq.setExpanded(category.index, question.index, !question.open)
                                }
                            }
                            Column {
                                objectName: "faqItemContent_" + question.tag
                                visible: question.open
                                width: parent.width
                                spacing: 8
                                Item {
                                    width: parent.width
                                    height: answer.implicitHeight + 50
                                    NoticeHtml {
                                        id: answer
                                        objectName: "faqItemAnswer_" + question.tag
                                        x: 25
                                        y: 25
                                        width: parent.width - 50
                                        html: "<div style=\"font-size: 16px;\">" + question.modelData.content + "</div>"
                                    }
                                }
                                Repeater {
                                    model: question.modelData.links
                                    delegate: Button {
                                        id: linkButton
                                        required property int index
                                        required property var modelData
                                        objectName: "faqLinkButton_" + question.tag + "_" + index
                                        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                                        width: Math.max(50, implicitWidth)
                                        height: Math.max(50, implicitHeight)
                                        padding: 8
                                        text: linkButton.modelData.title
                                        Accessible.name: text
                                        background: Rectangle { radius: 8; color: "transparent"; border.width: 1; border.color: Theme.primary }
                                        onClicked: page.faq.openLink(category.index, question.index, linkButton.modelData.index)
                                    }
                                }
                            }
                        }
                    }
                    Item { width: 1; height: 20 }
                }
            }
        }
    }
}
