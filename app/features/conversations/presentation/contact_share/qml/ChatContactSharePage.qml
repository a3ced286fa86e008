import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The contact share page: the app bar with its search, then (centred, at most 600 px wide) the
// "Contatos" / "Recentes" switch when choosing a contact, the progress bar, the retry buttons,
// the rows with their radio marks and "Enviar contato". Its model decides everything.
Page {
    id: page
    objectName: "chat-contact-share-page"

    required property ChatContactSharePageModel model
    property Navigator navigator: null

    palette.window: Theme.colors.surface
    palette.base: Theme.colors.surfaceContainerHigh
    palette.button: Theme.colors.surfaceContainerHigh
    palette.buttonText: Theme.colors.onSurface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.placeholderText: Theme.colors.onSurfaceVariant
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary

    background: Rectangle {
        color: Theme.colors.surface
    }

    header: ToolBar {
        background: Rectangle {
            color: Theme.colors.surface
        }
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ToolButton {
                objectName: "contact-share-back"
                Layout.preferredWidth: 48
                onClicked: {
                    if (page.navigator !== null)
                        page.navigator.maybePop()
                }
                contentItem: Item {
                    TrivaloIcon {
                        anchors.centerIn: parent
                        kind: TrivaloIcon.ArrowBack
                        size: 24
                        color: Theme.colors.onSurface
                    }
                }
            }
            Label {
                objectName: "contact-share-title"
                Layout.fillWidth: true
                visible: !page.model.searchOpen
                text: page.model.title
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20 * Theme.textScale
            }
            TextField {
                id: search
                objectName: "contact-share-search"
                Layout.fillWidth: true
                visible: page.model.searchOpen
                placeholderText: page.model.searchHint
                background: null
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                onTextEdited: page.model.setSearchText(text)
                onVisibleChanged: {
                    text = ""
                    if (visible)
                        forceActiveFocus()
                }
            }
            ToolButton {
                objectName: "contact-share-search-toggle"
                Layout.preferredWidth: 48
                ToolTip.text: page.model.searchOpen ? page.model.closeSearchText : page.model.searchHint
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: page.model.toggleSearch()
                contentItem: Item {
                    TrivaloIcon {
                        anchors.centerIn: parent
                        kind: page.model.searchOpen ? TrivaloIcon.Close : TrivaloIcon.Search
                        size: 24
                        color: Theme.colors.onSurface
                    }
                }
            }
        }
    }

    Label {
        objectName: "contact-share-body-text"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 36)
        visible: page.model.body !== ChatContactSharePageModel.List
        text: page.model.bodyText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
    }

    ColumnLayout {
        visible: page.model.body === ChatContactSharePageModel.List
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 8
        anchors.bottomMargin: 12
        width: Math.min(600, parent.width - 36)
        spacing: 8

        Row {
            objectName: "contact-share-segments"
            visible: page.model.choosingContact
            Layout.fillWidth: true
            Repeater {
                model: 2
                delegate: AbstractButton {
                    id: segment
                    required property int index
                    readonly property bool chosen: (index === 1) === page.model.showRecent // qmllint disable unqualified
                    objectName: index === 0 ? "contact-share-segment-contacts" : "contact-share-segment-recent"
                    width: parent.width / 2
                    height: 40
                    onClicked: page.model.setShowRecent(index === 1) // qmllint disable unqualified
                    background: Rectangle {
                        radius: 20
                        color: segment.chosen ? Theme.colors.secondaryContainer : "transparent"
                        border.width: 1
                        border.color: Theme.colors.outline
                    }
                    contentItem: Label {
                        text: segment.index === 0 ? page.model.contactsSegmentText : page.model.recentSegmentText // qmllint disable unqualified
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                }
            }
        }

        ProgressBar {
            objectName: "contact-share-progress"
            Layout.fillWidth: true
            visible: page.model.progressShown
            indeterminate: true
        }

        Button {
            objectName: "contact-share-load-retry"
            visible: page.model.loadFailed
            flat: true
            text: "\u21BB  " + page.model.loadRetryText
            onClicked: page.model.retryLoad()
        }
        Button {
            objectName: "contact-share-conversations-retry"
            visible: page.model.conversationsRetryShown
            flat: true
            text: "\u21BB  " + page.model.conversationsRetryText
            onClicked: page.model.retryConversations()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                objectName: "contact-share-empty"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                visible: page.model.emptyText !== ""
                text: page.model.emptyText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }

            ListView {
                id: list
                anchors.fill: parent
                clip: true
                model: page.model.rows
                onMovementStarted: search.focus = false

                delegate: ItemDelegate {
                    id: shareRow
                    required property int index
                    required property string rowKey
                    required property string rowId
                    required property string title
                    required property string subtitle
                    required property string avatarUrl
                    required property bool group
                    required property bool selected

                    objectName: rowKey
                    width: ListView.view.width
                    implicitHeight: Math.max(64, implicitContentHeight + topPadding + bottomPadding)
                    Accessible.role: Accessible.RadioButton
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Accessible.name: title
                    onClicked: {
                        search.focus = false // qmllint disable unqualified
                        page.model.select(rowId) // qmllint disable unqualified
                    }
                    background: Rectangle {
                        color: shareRow.pressed ? Theme.colors.surfaceContainerHigh : "transparent"
                        Rectangle {
                            visible: shareRow.index > 0
                            x: 62
                            width: parent.width - 62
                            height: 1
                            color: Theme.colors.outlineVariant
                        }
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        Item {
                            Layout.preferredWidth: 44
                            Layout.preferredHeight: 44
                            Rectangle {
                                visible: shareRow.group
                                anchors.fill: parent
                                radius: 22
                                color: Theme.colors.secondaryContainer
                                TrivaloIcon {
                                    anchors.centerIn: parent
                                    kind: TrivaloIcon.Communities
                                    size: 22
                                    color: Theme.colors.onSecondaryContainer
                                }
                            }
                            GroupMemberAvatar {
                                visible: !shareRow.group
                                name: shareRow.title
                                avatarUrl: shareRow.avatarUrl
                                revision: 0
                                radius: 22
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: shareRow.title
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                color: Theme.colors.onSurface
                                font.family: Theme.fontFamily
                                font.pixelSize: 16 * Theme.textScale
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: shareRow.subtitle !== ""
                                text: shareRow.subtitle
                                elide: Text.ElideRight
                                color: Theme.colors.onSurfaceVariant
                                font.family: Theme.fontFamily
                                font.pixelSize: 13 * Theme.textScale
                            }
                        }
                        Rectangle {
                            objectName: "share-radio-" + shareRow.rowId
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                            radius: 10
                            color: "transparent"
                            border.width: 2
                            border.color: shareRow.selected ? Theme.colors.primary : Theme.colors.outline
                            Rectangle {
                                visible: shareRow.selected
                                anchors.centerIn: parent
                                width: 10
                                height: 10
                                radius: 5
                                color: Theme.colors.primary
                            }
                        }
                    }
                }
            }
        }

        Button {
            objectName: "review-share-contact"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            enabled: page.model.reviewEnabled
            onClicked: page.model.openReview()
            background: Rectangle {
                radius: 24
                color: parent.enabled ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    TrivaloIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        kind: TrivaloIcon.Send
                        size: 18
                        color: page.model.reviewEnabled ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.model.reviewButtonText
                        color: page.model.reviewEnabled ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 15 * Theme.textScale
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }

    ShareContactReviewDialog {
        review: page.model.review
    }
}
