import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Contacts
import Trivalo.Conversations

// "Nova conversa": the search field, the action block, the own notes, the people found and the
// directory's paging button. Layout and bindings only: `model` decides what is shown, what is
// enabled and what each control does.
// Lines marked "qmllint disable unqualified" read this file's ids inside the list's header,
// delegates or footer: the linter of Qt 6.4 cannot tell that they are made in this file's context.
Control {
    id: page
    objectName: "new-conversation-page"
    required property NewConversationPageModel model

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface
    palette.base: Theme.colors.surface
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary

    background: Rectangle { color: Theme.colors.surface }

    Binding {
        target: page.model
        property: "panoramaLayout"
        value: Theme.usesPanoramaLayout
    }

    Component.onCompleted: page.model.shown()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            id: bar
            Layout.fillWidth: true
            topPadding: 8
            bottomPadding: 8
            leftPadding: 4
            rightPadding: 12
            background: Rectangle { color: Theme.colors.surfaceContainer }
            RowLayout {
                anchors.fill: parent
                spacing: 4
                ToolButton {
                    id: backButton
                    objectName: "new-conversation-back"
                    contentItem: TrivaloIcon {
                        kind: TrivaloIcon.ArrowBack
                        size: 22
                        color: Theme.colors.onSurface
                    }
                    background: Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: backButton.down ? Theme.colors.surfaceContainerHighest : "transparent"
                    }
                    Accessible.name: qsTr("Voltar")
                    onClicked: page.model.back()
                }
                Label {
                    objectName: "new-conversation-title"
                    Layout.fillWidth: true
                    text: page.model.title
                    elide: Text.ElideRight
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20 * Theme.textScale
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Button {
                    id: assistantButton
                    objectName: "open-app-assistant"
                    visible: page.model.showsAssistant
                    flat: true
                    Layout.maximumWidth: 120
                    text: page.model.assistantName
                    Accessible.name: text
                    onClicked: page.model.openAssistant()
                    contentItem: Label {
                        text: assistantButton.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.colors.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    background: Rectangle {
                        implicitHeight: 36
                        radius: 18
                        color: assistantButton.down ? Theme.colors.surfaceContainerHighest : "transparent"
                    }
                }
            }
        }

        TextField {
            id: search
            objectName: "new-conversation-search"
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            leftPadding: 44
            text: page.model.queryText
            placeholderText: page.model.searchHint
            placeholderTextColor: Theme.colors.onSurfaceVariant
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            inputMethodHints: Qt.ImhNoPredictiveText
            EnterKey.type: Qt.EnterKeySearch
            Accessible.name: page.model.searchHint
            onTextEdited: page.model.search(text)
            background: Rectangle {
                implicitHeight: 48
                radius: 24
                color: Theme.usesPanoramaLayout ? Theme.fieldFill : "transparent"
                border.width: Theme.usesPanoramaLayout ? 0 : (search.activeFocus ? 2 : 1)
                border.color: search.activeFocus ? Theme.colors.primary : Theme.colors.outlineVariant
                TrivaloIcon {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    kind: TrivaloIcon.Search
                    size: 20
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }

        ProgressBar {
            objectName: "new-conversation-progress"
            visible: page.model.searching || page.model.opening
            Layout.fillWidth: true
            Layout.preferredHeight: 3
            indeterminate: true
            palette.dark: Theme.colors.primary
            palette.midlight: Theme.colors.surfaceContainerHighest
        }

        ListView {
            id: list
            objectName: "new-conversation-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.model.contacts
            // The header grows as its blocks arrive; unless the person is scrolling, keep its top
            // in view instead of the first person's row.
            onOriginYChanged: if (!moving) positionViewAtBeginning()
            header: ColumnLayout {
                width: list.width // qmllint disable unqualified
                spacing: 0

                ColumnLayout {
                    Layout.fillWidth: true
                    visible: page.model.showsActions // qmllint disable unqualified
                    spacing: 0
                    NewConversationAction {
                        objectName: "new-conversation-group"
                        Layout.fillWidth: true
                        iconKind: TrivaloIcon.GroupAdd
                        title: qsTr("Novo grupo")
                        subtitle: qsTr("Converse com várias pessoas")
                        enabled: page.model.canOpenGroup // qmllint disable unqualified
                        onClicked: page.model.openGroup() // qmllint disable unqualified
                    }
                    NewConversationAction {
                        objectName: "new-conversation-add-contact"
                        Layout.fillWidth: true
                        iconKind: TrivaloIcon.PersonAdd
                        title: qsTr("Novo contato")
                        subtitle: qsTr("Adicionar por telefone ou link")
                        enabled: page.model.canAddContact // qmllint disable unqualified
                        onClicked: page.model.addContact() // qmllint disable unqualified
                    }
                    NewConversationAction {
                        objectName: "new-conversation-sync"
                        Layout.fillWidth: true
                        visible: page.model.showsSync // qmllint disable unqualified
                        iconKind: TrivaloIcon.Sync
                        title: qsTr("Sincronizar contatos")
                        subtitle: qsTr("Encontrar pessoas da agenda do aparelho")
                        enabled: page.model.canSync // qmllint disable unqualified
                        onClicked: page.model.syncContacts() // qmllint disable unqualified
                    }
                    NewConversationAction {
                        objectName: "new-conversation-contact-link"
                        Layout.fillWidth: true
                        visible: page.model.showsContactLink // qmllint disable unqualified
                        iconKind: TrivaloIcon.Link
                        title: qsTr("Meu link de contato")
                        subtitle: ""
                        enabled: page.model.canShareContact // qmllint disable unqualified
                        onClicked: page.model.shareContact() // qmllint disable unqualified
                    }
                    Label {
                        objectName: "new-conversation-frequent-heading"
                        visible: page.model.showsFrequent // qmllint disable unqualified
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.topMargin: 12
                        Layout.bottomMargin: 4
                        text: qsTr("Contatos frequentes")
                        color: Theme.colors.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        visible: page.model.showsFrequent // qmllint disable unqualified
                        spacing: 0
                        Repeater {
                            model: page.model.frequent // qmllint disable unqualified
                            delegate: NewConversationPersonRow {
                                id: frequentRow
                                required property string contactId
                                objectName: "frequent-" + frequentRow.contactId
                                Layout.fillWidth: true
                                avatarRadius: 21
                                minimumHeight: 56
                                showsSubtitle: false
                                enabled: !page.model.opening // qmllint disable unqualified
                                onClicked: page.model.openRow(frequentRow.contactId) // qmllint disable unqualified
                            }
                        }
                    }
                    Label {
                        objectName: "new-conversation-directory-heading"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.topMargin: 12
                        Layout.bottomMargin: 4
                        text: page.model.directoryHeading // qmllint disable unqualified
                        color: Theme.colors.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                }

                ItemDelegate {
                    id: selfRow
                    objectName: "new-conversation-self"
                    Layout.fillWidth: true
                    visible: page.model.showsSelfRow // qmllint disable unqualified
                    enabled: !page.model.opening // qmllint disable unqualified
                    implicitHeight: 70
                    leftPadding: 16
                    rightPadding: 16
                    Accessible.name: page.model.selfTitle // qmllint disable unqualified
                    onClicked: page.model.openSelf() // qmllint disable unqualified
                    background: Rectangle {
                        color: selfRow.down ? Theme.colors.surfaceContainerHighest : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: 16
                        Item {
                            implicitWidth: 46
                            implicitHeight: 46
                            AuthenticatedAvatar {
                                width: 46
                                height: 46
                                visible: page.model.selfAvatarUrl.length > 0 // qmllint disable unqualified
                                radius: 23
                                avatarUrl: page.model.selfAvatarUrl // qmllint disable unqualified
                                revision: page.model.selfAvatarRevision // qmllint disable unqualified
                            }
                            Rectangle {
                                width: 46
                                height: 46
                                visible: page.model.selfAvatarUrl.length === 0 // qmllint disable unqualified
                                radius: 23
                                color: Theme.colors.primaryContainer
                                TrivaloIcon {
                                    anchors.centerIn: parent
                                    kind: TrivaloIcon.Person
                                    size: 24
                                    color: Theme.colors.onPrimaryContainer
                                }
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: page.model.selfTitle // qmllint disable unqualified
                                elide: Text.ElideRight
                                color: Theme.colors.onSurface
                                font.family: Theme.fontFamily
                                font.pixelSize: 16 * Theme.textScale
                            }
                            Label {
                                Layout.fillWidth: true
                                text: qsTr("Mensagem para mim")
                                elide: Text.ElideRight
                                color: Theme.colors.onSurfaceVariant
                                font.family: Theme.fontFamily
                                font.pixelSize: 13 * Theme.textScale
                            }
                        }
                    }
                }

                RowLayout {
                    objectName: "new-conversation-search-error"
                    visible: page.model.searchFailed // qmllint disable unqualified
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 8
                    Layout.topMargin: 8
                    spacing: 8
                    Label {
                        Layout.fillWidth: true
                        text: page.model.searchFailedText // qmllint disable unqualified
                        wrapMode: Text.Wrap
                        color: Theme.colors.error
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                    Button {
                        id: retrySearch
                        objectName: "new-conversation-search-retry"
                        flat: true
                        text: page.model.retryText // qmllint disable unqualified
                        onClicked: page.model.retrySearch() // qmllint disable unqualified
                        contentItem: Label {
                            text: retrySearch.text
                            color: Theme.colors.primary
                            font.family: Theme.fontFamily
                            font.pixelSize: 14 * Theme.textScale
                            font.weight: Font.Medium
                        }
                        background: Item { implicitHeight: 40 }
                    }
                }

                Label {
                    objectName: "new-conversation-empty"
                    visible: page.model.emptyText.length > 0 // qmllint disable unqualified
                    Layout.fillWidth: true
                    Layout.margins: 24
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: page.model.emptyText // qmllint disable unqualified
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                }
            }
            delegate: NewConversationPersonRow {
                id: contactRow
                required property string contactId
                objectName: "new-conversation-contact-" + contactRow.contactId
                width: ListView.view.width
                enabled: !page.model.opening // qmllint disable unqualified
                onClicked: page.model.openRow(contactRow.contactId) // qmllint disable unqualified
            }
            footer: ColumnLayout {
                width: list.width // qmllint disable unqualified
                spacing: 0
                ProgressBar {
                    objectName: "new-conversation-directory-progress"
                    visible: page.model.directoryFooter === "loading" // qmllint disable unqualified
                    Layout.fillWidth: true
                    Layout.margins: 16
                    indeterminate: true
                    palette.dark: Theme.colors.primary
                    palette.midlight: Theme.colors.surfaceContainerHighest
                }
                Button {
                    id: directoryButton
                    objectName: "new-conversation-directory-button"
                    visible: page.model.directoryFooter === "retry" || page.model.directoryFooter === "more" // qmllint disable unqualified
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    text: page.model.directoryButtonText // qmllint disable unqualified
                    Accessible.name: text
                    onClicked: page.model.continueDirectory() // qmllint disable unqualified
                    contentItem: Label {
                        text: directoryButton.text
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.colors.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    background: Rectangle {
                        implicitWidth: 200
                        implicitHeight: 40
                        radius: 20
                        color: directoryButton.down ? Theme.colors.surfaceContainerHighest : "transparent"
                        border.width: 1
                        border.color: Theme.colors.outline
                    }
                }
                Item {
                    Layout.preferredHeight: 24
                }
            }
        }
    }

    MyContactLinkDialog {
        dialog: page.model.contactLinkDialog
        host: page
    }
}
