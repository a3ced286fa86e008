import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The retained chat's own screen: the conversation read from the local history, with its search
// and a composer that queues into the outbox. Layout and bindings only.
// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
Rectangle {
    id: page
    color: Theme.colors.surface

    required property HistoryConversationPageModel model
    signal closeRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The header bar.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4

            ToolButton {
                objectName: "chat-back-button"
                text: "\u2190"
                onClicked: page.closeRequested()
            }

            Column {
                objectName: "open-retained-direct-conversation-info"
                Layout.fillWidth: true
                visible: !page.model.searchOpen
                Label {
                    text: page.model.title
                    color: Theme.colors.onSurface
                    font.bold: true
                }
                Label {
                    visible: page.model.subtitle !== ""
                    text: page.model.subtitle + qsTr(" membros")
                    color: Theme.colors.onSurfaceVariant
                }
            }

            TextField {
                id: searchField
                objectName: "in-chat-search-input"
                Layout.fillWidth: true
                visible: page.model.searchOpen
                placeholderText: qsTr("Pesquisar")
                onTextEdited: page.model.setSearchText(text)
                onVisibleChanged: {
                    if (visible) {
                        text = ""
                        forceActiveFocus()
                    }
                }
            }

            ToolButton {
                objectName: "chat-video-call-button"
                visible: page.model.isDirect && !page.model.searchOpen
                enabled: page.model.callsEnabled
                text: "\u25B6"
            }
            ToolButton {
                objectName: "chat-voice-call-button"
                visible: page.model.isDirect && !page.model.searchOpen
                enabled: page.model.callsEnabled
                text: "\u260E"
            }
            ToolButton {
                objectName: "chat-search-button"
                visible: !page.model.searchOpen
                text: "\u2315"
                ToolTip.text: qsTr("Pesquisar na conversa")
                ToolTip.visible: hovered
                onClicked: page.model.openSearch()
            }
            ToolButton {
                objectName: "chat-more-options"
                visible: page.model.isDirect && !page.model.searchOpen
                text: "\u22EE"
                ToolTip.text: qsTr("Mais opções da conversa")
                ToolTip.visible: hovered
                onClicked: moreOptions.open()

                Menu {
                    id: moreOptions
                    MenuItem {
                        objectName: "chat-contact-details"
                        text: qsTr("Dados do contato")
                        // The local contact page is not part of this build yet.
                        enabled: false
                    }
                    MenuItem {
                        objectName: "chat-starred-offline"
                        text: qsTr("Mensagens favoritas · sem conexão")
                        enabled: false
                    }
                    MenuItem {
                        objectName: "chat-delete-offline"
                        text: qsTr("Apagar conversa · sem conexão")
                        enabled: false
                    }
                }
            }
            ToolButton {
                objectName: "close-search"
                visible: page.model.searchOpen
                text: "\u2715"
                ToolTip.text: qsTr("Fechar pesquisa")
                ToolTip.visible: hovered
                onClicked: page.model.closeSearch()
            }
        }

        // The body: the timeline above the composer.
        Item {
            objectName: "chat-safe-area"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Button {
                objectName: "retained-read-retry"
                anchors.centerIn: parent
                visible: page.model.timeline === HistoryConversationPageModel.Retry
                text: qsTr("Não foi possível ler. Tentar novamente")
                onClicked: page.model.retryRead()
            }

            Label {
                objectName: "chat-empty-state"
                anchors.centerIn: parent
                visible: page.model.timeline === HistoryConversationPageModel.Empty
                text: qsTr("Nenhuma mensagem ainda")
                color: Theme.colors.onSurfaceVariant
            }

            Column {
                anchors.centerIn: parent
                spacing: 8
                visible: page.model.timeline === HistoryConversationPageModel.NotFound
                Label {
                    objectName: "chat-search-empty"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Nenhuma mensagem encontrada")
                    color: Theme.colors.onSurfaceVariant
                }
                Button {
                    objectName: "chat-search-older"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.model.hasOlderPage
                    enabled: !page.model.reading
                    text: qsTr("Pesquisar mensagens anteriores")
                    onClicked: page.model.readMore()
                }
            }

            ListView {
                id: list
                objectName: "chat-message-list"
                anchors.fill: parent
                anchors.margins: 8
                visible: page.model.timeline === HistoryConversationPageModel.List
                verticalLayoutDirection: ListView.BottomToTop
                clip: true
                spacing: 4
                model: page.model.messages

                footer: Item {
                    width: list.width // qmllint disable unqualified
                    height: older.visible ? older.height + 8 : 0
                    Button {
                        id: older
                        objectName: "chat-load-older"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: page.model.hasOlderPage // qmllint disable unqualified
                        enabled: !page.model.reading // qmllint disable unqualified
                        text: qsTr("Carregar mensagens anteriores")
                        onClicked: page.model.readMore() // qmllint disable unqualified
                    }
                }

                delegate: Column {
                    id: row
                    required property string messageId
                    required property bool own
                    required property bool continuation
                    required property string dayLabel
                    required property string senderName
                    required property bool forwarded
                    required property string quote
                    required property string text
                    required property bool deleted
                    required property var attachments
                    required property var reactions
                    required property bool edited
                    required property string time
                    required property string status
                    required property string outboxState
                    // live locations
                    required property string liveConversationId
                    required property string liveSenderId
                    required property string liveCreatedAt
                    required property string liveExpiresAt
                    required property string liveStoppedAt
                    required property string pointContent

                    width: ListView.view.width
                    spacing: 2
                    topPadding: continuation ? 0 : 4

                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: row.dayLabel !== ""
                        text: row.dayLabel
                        color: Theme.colors.onSurfaceVariant
                    }

                    Rectangle {
                        objectName: "retained-message-" + row.messageId
                        anchors.right: row.own ? parent.right : undefined
                        anchors.left: row.own ? undefined : parent.left
                        width: Math.min(bubble.implicitWidth + 16, row.width * 0.75)
                        height: bubble.implicitHeight + 12
                        radius: 10
                        color: row.own ? Theme.colors.primaryContainer : Theme.colors.surfaceContainerHigh

                        Column {
                            id: bubble
                            x: 8
                            y: 6
                            width: parent.width - 16
                            spacing: 2
                            Label {
                                visible: row.senderName !== ""
                                text: row.senderName
                                font.bold: true
                                color: Theme.colors.primary
                            }
                            Label {
                                visible: row.forwarded
                                text: qsTr("Encaminhada")
                                font.italic: true
                                color: Theme.colors.onSurfaceVariant
                            }
                            Label {
                                visible: row.quote !== ""
                                width: parent.width
                                text: row.quote
                                elide: Text.ElideRight
                                color: Theme.colors.onSurfaceVariant
                            }
                            // live locations: the card, which loads nothing without a session.
                            Loader {
                                active: row.liveExpiresAt !== ""
                                visible: active
                                sourceComponent: ChatLiveLocationCard {
                                    messageId: row.messageId // qmllint disable unqualified
                                    conversationId: row.liveConversationId // qmllint disable unqualified
                                    senderId: row.liveSenderId // qmllint disable unqualified
                                    createdAt: row.liveCreatedAt // qmllint disable unqualified
                                    expiresAt: row.liveExpiresAt // qmllint disable unqualified
                                    stoppedAt: row.liveStoppedAt // qmllint disable unqualified
                                    interactive: true
                                    retained: true
                                }
                            }
                            Label {
                                objectName: "retained-message-text"
                                visible: text !== "" && row.liveExpiresAt === "" && row.pointContent === ""
                                width: Math.min(implicitWidth, row.width * 0.75 - 16)
                                wrapMode: Text.Wrap
                                text: row.deleted ? qsTr("Mensagem apagada") : row.text
                                font.italic: row.deleted
                                color: Theme.colors.onSurface
                            }
                            // A shared point: its card, which over retained history loads nothing.
                            Loader {
                                active: row.pointContent !== "" && !row.deleted
                                visible: active
                                width: Math.min(330, row.width * 0.75 - 16)
                                sourceComponent: ChatLocationCard {
                                    objectName: "retained-point-" + row.messageId // qmllint disable unqualified
                                    pointContent: row.pointContent // qmllint disable unqualified
                                    interactive: true
                                    retained: true
                                    mine: row.own // qmllint disable unqualified
                                }
                            }
                            Repeater {
                                model: row.attachments
                                Label {
                                    required property string modelData
                                    text: qsTr("Anexo: ") + modelData
                                    color: Theme.colors.onSurfaceVariant
                                }
                            }
                            Repeater {
                                model: row.reactions
                                Label {
                                    required property string modelData
                                    text: modelData
                                }
                            }
                            Row {
                                // The own message's mark; a message still in the outbox says
                                // so on the line below as well. The retained view cannot resend,
                                // so a failed mark offers no retry.
                                spacing: 4
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: (row.edited ? qsTr("(editada)") + " " : "") + row.time
                                    color: Theme.colors.onSurfaceVariant
                                    font.pixelSize: 11
                                }
                                MessageStatusIndicator {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: row.status !== ""
                                    status: row.status
                                }
                            }
                            LocalOutboxStatusLabel {
                                objectName: "retained-outbox-state"
                                outboxState: row.outboxState
                                color: row.outboxState === "failed" ? Theme.colors.error
                                                                    : Theme.colors.onSurfaceVariant
                            }
                        }
                    }
                }
            }
        }

        // The composer: typing and sending only.
        RowLayout {
            objectName: "chat-composer"
            Layout.fillWidth: true
            Layout.margins: 8
            enabled: page.model.composerEnabled

            TextField {
                id: composerField
                objectName: "chat-composer-input"
                Layout.fillWidth: true
                text: page.model.composerText
                onTextEdited: page.model.setComposerText(text)
                onAccepted: page.model.send()
            }
            Button {
                objectName: "chat-send-button"
                text: "\u27A4"
                enabled: !page.model.sending
                onClicked: page.model.send()
            }
        }
    }
}
