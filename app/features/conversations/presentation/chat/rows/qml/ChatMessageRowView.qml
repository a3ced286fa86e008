import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate or an inline
// component: Qt 6.4's qmllint cannot tell that it is made in this file's context.
//
// One row of the chat's message list, drawn from the row model's roles: the loader, a pending
// voice note, or a message with its separators (search section, day, group author), its bubble
// (attachments, reply quote, marks, the one main block, the metadata line, reactions) and its
// outbox state. Every decision is the model's; the row only lays out and reports taps.
Item {
    id: row

    required property string rowId
    required property int rowKind
    required property string identity
    required property string searchIdentity
    required property bool own
    required property bool deleted
    required property bool edited
    required property bool forwarded
    required property bool starred
    required property bool pinned
    required property bool selected
    required property bool highlighted
    required property bool selecting
    required property string sectionLabel
    required property string dayLabel
    required property bool blockStart
    required property bool continuation
    required property string authorName
    required property string authorUserId
    required property string authorAvatarUrl
    required property int authorAvatarRevision
    required property string accessibleName
    required property string accessibleHint
    required property bool hasActions
    required property string timeText
    required property string statusMark
    required property bool retryEnabled
    required property bool retrying
    required property int mainBlock
    required property string text
    required property string searchMarkup // in-chat search
    required property string cardTitle
    required property string cardSubtitle
    required property bool hasReply
    required property string replySenderName
    required property string replyText
    required property string replyTargetIdentity
    required property int attachmentCount
    // The rows' string list and list of {emoji, count, mine} maps.
    required property var attachmentNames
    required property var reactions
    required property string outboxState
    required property bool compactVoice
    required property bool emphasis
    required property bool hasStatusReply
    // contact cards
    required property bool cardInteractive
    required property bool cardUnavailable
    // The page's contact cards; without them a contact card keeps the least form.
    property ChatContactCards contactCards: null
    // polls: the page's poll cards (none: the poll shows as a least-form card)
    property ChatPollCards pollCards: null
    readonly property PollCardModel pollCard: mainBlock === blockPoll && pollCards !== null ? pollCards.card(identity) : null
    // voice notes and status quotes
    required property chatStatusQuote statusQuote
    required property string voiceAttachmentId
    required property int voiceDurationMs
    required property bool voicePlayable
    required property string voiceSenderKey
    required property string voiceSenderName
    required property string voiceSenderAvatarUrl
    required property int voiceSenderRevision
    required property string pendingVoiceBatchId
    required property bool pendingVoiceFailed
    // The chat's voice playback; none: voice notes show as files.
    property ChatVoicePlayback voicePlayback: null
    readonly property bool showsVoicePlayer: row.voicePlayable && row.voicePlayback !== null
                                             && row.voicePlayback.available && row.voiceAttachmentId !== ""

    signal actionsRequested(string identity)
    signal selectionToggled(string searchIdentity)
    signal replyQuoteActivated(string targetIdentity)
    signal reactionActivated(string identity, string emoji)
    signal retryRequested(string identity)
    signal outboxActionsRequested(string identity)
    // voice notes and status quotes
    signal statusQuoteActivated(string identity)
    signal voiceToggled(string attachmentId)
    signal pendingVoiceRetryRequested(string batchId)
    signal pendingVoiceDiscardRequested(string batchId)

    // The main blocks the model names.
    readonly property int blockText: 1
    readonly property int blockPoll: 2
    readonly property int blockLiveLocation: 3
    readonly property int blockContact: 4
    readonly property int blockPoint: 5
    readonly property int blockStatusReply: 6
    readonly property bool isMessage: rowKind === 1
    readonly property bool showsAttachments: !deleted && attachmentCount > 0
    readonly property bool showsReactions: !deleted && reactions !== undefined && reactions !== null
                                           && reactions.length > 0
    readonly property bool showsMarks: pinned || starred || forwarded
    readonly property bool showsCard: mainBlock >= blockPoll && mainBlock <= blockPoint
    readonly property bool showsText: (mainBlock === blockText || mainBlock === blockStatusReply) && text !== ""
    readonly property color ink: surface.textColor
    readonly property color muted: surface.mutedColor

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: 320
    implicitHeight: rowKind === 0 ? 34 : column.implicitHeight

    // The loader ahead of older messages.
    AvatarProgressRing {
        objectName: "chat-older-loader"
        visible: row.rowKind === 0
        width: 18
        height: 18
        strokeWidth: 2
        color: Theme.colors.primary
        anchors.centerIn: parent
        Accessible.role: Accessible.Indicator
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: row.rowKind === 0
        }
    }

    Column {
        id: column
        objectName: row.rowKind === 2 ? "pending-voice-" + row.rowId : "message-row-" + row.identity
        visible: row.rowKind !== 0
        width: row.width

        Item {
            objectName: "chat-section-label"
            visible: row.isMessage && row.sectionLabel !== ""
            width: parent.width
            height: visible ? section.implicitHeight + 16 : 0
            Label {
                id: section
                anchors.centerIn: parent
                text: row.sectionLabel
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
                font.weight: Font.DemiBold
            }
        }
        ChatDayLabel {
            visible: row.dayLabel !== ""
            width: parent.width
            height: visible ? implicitHeight : 0
            text: row.dayLabel
        }
        GroupMessageAuthorHeader {
            objectName: "group-message-author-" + row.identity
            visible: row.isMessage && row.blockStart
            width: parent.width
            height: visible ? implicitHeight : 0
            userId: row.authorUserId
            name: row.authorName
            avatarUrl: row.authorAvatarUrl
            avatarRevision: row.authorAvatarRevision
        }

        Item {
            width: parent.width
            height: surface.implicitHeight

            // Selection mode's check, at the start of the row.
            Rectangle {
                objectName: "message-selection-" + row.identity
                visible: row.isMessage && row.selecting
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                radius: 10
                color: row.selected ? Theme.colors.primary : "transparent"
                border.width: 2
                border.color: row.selected ? Theme.colors.primary : Theme.colors.outline
                TrivaloIcon {
                    anchors.centerIn: parent
                    visible: row.selected
                    kind: TrivaloIcon.Check
                    size: 14
                    color: Theme.colors.onPrimary
                }
            }
            Rectangle {
                objectName: row.highlighted ? "message-highlight-" + row.identity : ""
                visible: row.isMessage && row.highlighted
                anchors.fill: parent
                color: Theme.colors.tertiaryContainer
                opacity: 0.25
            }

            ChatMessageBubbleSurface {
                id: surface
                identity: row.identity
                // A pending voice note is the user's own.
                own: row.own || row.rowKind === 2
                continuation: row.continuation
                statusReply: row.hasStatusReply
                highlighted: row.emphasis
                x: row.selecting ? 24 : 0
                width: parent.width - x

                ChatBubbleContentPadding {
                    id: padding
                    compact: row.compactVoice

                    // Sized by what it holds (`implicitWidth`), laid out at the bubble's width, so
                    // the metadata line can sit at the bubble's end.
                    Item {
                        id: body
                        readonly property real maximumWidth: Math.max(0, surface.contentMaximumWidth - padding.leftInset
                                                                      - padding.rightInset)
                        implicitWidth: Math.max(attachments.width, reply.width, marks.width, cardBox.width,
                                                messageText.width, searchText.width, metadata.width, badges.width,
                                                outbox.width, contactCard.width, pollLoader.width, statusView.width)
                        implicitHeight: pieces.implicitHeight

                    Column {
                        id: pieces
                        width: body.width
                        spacing: 0

                        // Attachments (least form: one tile per file, with the time inside for an
                        // inline voice note).
                        Row {
                            id: attachments
                            objectName: "remote-message-attachments-" + row.identity
                            visible: row.showsAttachments || row.rowKind === 2
                            width: visible ? implicitWidth : 0
                            height: visible ? implicitHeight : 0
                            spacing: 6

                            Column {
                                spacing: 4
                                // voice notes and status quotes: the inline player stands for the note's file
                                ChatInlineVoicePlayer {
                                    visible: row.showsVoicePlayer
                                    playback: row.voicePlayback
                                    attachmentId: row.voiceAttachmentId
                                    durationMs: row.voiceDurationMs
                                    textColor: row.ink
                                    mutedColor: row.muted
                                    senderKey: row.voiceSenderKey
                                    senderName: row.voiceSenderName
                                    senderAvatarUrl: row.voiceSenderAvatarUrl
                                    senderRevision: row.voiceSenderRevision
                                    onToggled: attachmentId => row.voiceToggled(attachmentId)
                                }
                                Repeater {
                                    model: row.showsVoicePlayer ? [] // voice notes and status quotes
                                           : row.rowKind === 2 ? [qsTr("Mensagem de voz")] : row.attachmentNames
                                    delegate: Row {
                                        id: tile
                                        required property string modelData
                                        spacing: 6
                                        ChatVisualGlyph {
                                            kind: ChatVisualGlyph.File
                                            width: 20
                                            height: 20
                                            color: row.ink // qmllint disable unqualified
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                        Label {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: Math.min(implicitWidth, body.maximumWidth - 26 - (row.compactVoice ? 60 : 0)) // qmllint disable unqualified
                                            text: tile.modelData
                                            elide: Text.ElideMiddle
                                            color: row.ink // qmllint disable unqualified
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 13 * Theme.textScale
                                        }
                                    }
                                }
                                // voice notes and status quotes: a queued note's own actions
                                Row {
                                    visible: row.rowKind === 2 && row.pendingVoiceBatchId !== ""
                                    spacing: 12
                                    Label {
                                        objectName: "pending-voice-retry-" + row.pendingVoiceBatchId
                                        visible: row.pendingVoiceFailed
                                        text: qsTr("Tentar enviar novamente")
                                        color: Theme.colors.primary
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 12 * Theme.textScale
                                        font.weight: Font.DemiBold
                                        Accessible.role: Accessible.Button
                                        Accessible.name: text
                                        Accessible.onPressAction: row.pendingVoiceRetryRequested(row.pendingVoiceBatchId)
                                        TapHandler {
                                            onTapped: row.pendingVoiceRetryRequested(row.pendingVoiceBatchId)
                                        }
                                    }
                                    Label {
                                        objectName: "pending-voice-discard-" + row.pendingVoiceBatchId
                                        text: qsTr("Descartar áudio")
                                        color: row.muted
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 12 * Theme.textScale
                                        font.weight: Font.DemiBold
                                        Accessible.role: Accessible.Button
                                        Accessible.name: text
                                        Accessible.onPressAction: row.pendingVoiceDiscardRequested(row.pendingVoiceBatchId)
                                        TapHandler {
                                            onTapped: row.pendingVoiceDiscardRequested(row.pendingVoiceBatchId)
                                        }
                                    }
                                }
                            }
                            Loader {
                                active: row.compactVoice || row.rowKind === 2
                                visible: active
                                anchors.bottom: parent.bottom
                                sourceComponent: timeLine
                            }
                        }

                        // The quote of the replied message; tapping it jumps there.
                        Rectangle {
                            id: reply
                            objectName: "message-reply-" + row.identity
                            visible: row.isMessage && !row.deleted && row.hasReply
                            width: visible ? Math.min(Math.max(quoteSender.implicitWidth, quoteText.implicitWidth) + 14,
                                                      body.maximumWidth) : 0
                            height: visible ? quote.implicitHeight + 8 : 0
                            radius: 6
                            color: Qt.rgba(row.ink.r, row.ink.g, row.ink.b, 0.08)

                            Rectangle {
                                width: 3
                                height: parent.height
                                radius: 1.5
                                color: Theme.colors.primary
                            }
                            Column {
                                id: quote
                                x: 9
                                y: 4
                                width: parent.width - 14
                                Label {
                                    id: quoteSender
                                    width: parent.width
                                    text: row.replySenderName
                                    elide: Text.ElideRight
                                    color: Theme.colors.primary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12 * Theme.textScale
                                    font.weight: Font.DemiBold
                                }
                                Label {
                                    id: quoteText
                                    width: parent.width
                                    text: row.replyText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: row.ink
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12 * Theme.textScale
                                }
                            }
                            // In selection mode the row's own tap toggles the message.
                            TapHandler {
                                enabled: !row.selecting
                                onTapped: {
                                    if (row.replyTargetIdentity !== "")
                                        row.replyQuoteActivated(row.replyTargetIdentity)
                                }
                            }
                        }
                        Item {
                            visible: row.isMessage && !row.deleted && row.hasReply
                            width: 1
                            height: visible ? 4 : 0
                        }

                        // The content column: marks, the main block, the metadata line.
                        Column {
                            objectName: "message-content-" + row.identity
                            visible: row.isMessage
                            width: parent.width
                            spacing: 0

                            Row {
                                id: marks
                                visible: row.showsMarks
                                width: visible ? implicitWidth : 0
                                height: visible ? implicitHeight : 0
                                spacing: 4
                                ConversationGlyph {
                                    objectName: "pinned-message-" + row.identity
                                    visible: row.pinned
                                    kind: ConversationGlyph.Pin
                                    width: 14
                                    height: 14
                                    color: row.muted
                                }
                                ConversationGlyph {
                                    objectName: "starred-message-" + row.identity
                                    visible: row.starred
                                    kind: ConversationGlyph.Star
                                    width: 14
                                    height: 14
                                    color: row.muted
                                }
                                Label {
                                    visible: row.forwarded
                                    text: qsTr("Encaminhada")
                                    color: row.muted
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 11 * Theme.textScale
                                    font.italic: true
                                }
                            }

                            // polls: the poll card, drawn from the page's card of this message
                            Loader {
                                id: pollLoader
                                active: row.isMessage && row.pollCard !== null
                                visible: active
                                width: active ? Math.min(344, body.maximumWidth) : 0
                                height: active ? implicitHeight : 0
                                sourceComponent: ChatPollCard {
                                    objectName: "poll-" + row.identity // qmllint disable unqualified
                                    model: row.pollCard // qmllint disable unqualified
                                    maximumWidth: body.maximumWidth // qmllint disable unqualified
                                    ink: row.ink // qmllint disable unqualified
                                    muted: row.muted // qmllint disable unqualified
                                }
                            }

                            // Least form of the cards later work draws in full.
                            Rectangle {
                                id: cardBox
                                objectName: row.mainBlock === row.blockPoll ? "poll-" + row.identity
                                                                            : "message-card-" + row.identity
                                visible: row.showsCard && row.pollCard === null
                                         && !(row.mainBlock === row.blockContact && row.contactCards !== null) // contact cards
                                width: visible ? Math.min(Math.max(cardTitle.implicitWidth, cardSubtitle.implicitWidth) + 42,
                                                          body.maximumWidth) : 0
                                height: visible ? Math.max(card.implicitHeight, 24) + 12 : 0
                                radius: 8
                                color: Qt.rgba(row.ink.r, row.ink.g, row.ink.b, 0.07)
                                border.width: row.mainBlock === row.blockStatusReply ? 0 : 1
                                border.color: Qt.rgba(row.ink.r, row.ink.g, row.ink.b, 0.15)

                                ChatVisualGlyph {
                                    x: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 22
                                    height: 22
                                    color: row.ink
                                    kind: row.mainBlock === row.blockPoll ? ChatVisualGlyph.Poll
                                          : row.mainBlock === row.blockContact ? ChatVisualGlyph.Contact
                                          : row.mainBlock === row.blockStatusReply ? ChatVisualGlyph.ChatBubble
                                          : ChatVisualGlyph.Location
                                }
                                Column {
                                    id: card
                                    x: 36
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 42
                                    Label {
                                        id: cardTitle
                                        width: parent.width
                                        text: row.cardTitle
                                        elide: Text.ElideRight
                                        color: row.ink
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 14 * Theme.textScale
                                        font.weight: Font.DemiBold
                                    }
                                    Label {
                                        id: cardSubtitle
                                        visible: row.cardSubtitle !== ""
                                        width: parent.width
                                        text: row.cardSubtitle
                                        elide: Text.ElideRight
                                        color: row.muted
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 12 * Theme.textScale
                                    }
                                }
                            }
                            // contact cards: made only for a row that holds one.
                            Loader {
                                id: contactCard
                                active: row.mainBlock === row.blockContact && row.contactCards !== null
                                visible: active
                                sourceComponent: ChatContactCard {
                                    cards: row.contactCards // qmllint disable unqualified
                                    identity: row.identity // qmllint disable unqualified
                                    interactive: row.cardInteractive // qmllint disable unqualified
                                    readOnly: row.cardUnavailable // qmllint disable unqualified
                                    maximumWidth: body.maximumWidth // qmllint disable unqualified
                                    ink: row.ink // qmllint disable unqualified
                                    muted: row.muted // qmllint disable unqualified
                                }
                            }
                            // voice notes and status quotes: the reply's header, the story's tile
                            // and the text
                            ChatStatusReplyView {
                                id: statusView
                                visible: row.mainBlock === row.blockStatusReply && row.statusQuote.present
                                width: visible ? implicitWidth : 0
                                height: visible ? implicitHeight : 0
                                quote: row.statusQuote
                                identity: row.identity
                                bodyText: row.text
                                textColor: row.ink
                                availableWidth: body.maximumWidth
                                onActivated: {
                                    if (!row.selecting)
                                        row.statusQuoteActivated(row.identity)
                                }
                            }

                            Label {
                                id: messageText
                                objectName: "message-text-" + row.identity
                                visible: row.showsText && row.searchMarkup === "" && !statusView.visible // voice notes and status quotes
                                width: visible ? Math.min(implicitWidth, body.maximumWidth) : 0
                                height: visible ? implicitHeight : 0
                                text: row.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: row.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 15 * Theme.textScale
                            }
                            // in-chat search: the same text with the search's matches marked.
                            Label {
                                id: searchText
                                objectName: "search-highlight-" + row.identity
                                visible: row.showsText && row.searchMarkup !== "" && !statusView.visible
                                // The plain form's natural width: rich text measures itself against
                                // the width it is given, which would loop.
                                width: visible ? Math.min(messageText.implicitWidth, body.maximumWidth) : 0
                                text: row.searchMarkup
                                textFormat: Text.RichText
                                wrapMode: Text.Wrap
                                color: row.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 15 * Theme.textScale
                            }
                            Item {
                                visible: row.showsText
                                width: 1
                                height: visible ? 2 : 0
                            }

                            Loader {
                                id: metadata
                                objectName: "message-metadata-" + row.identity
                                active: row.isMessage && !row.compactVoice
                                visible: active
                                width: active ? implicitWidth : 0
                                anchors.right: parent.right
                                sourceComponent: timeLine
                            }
                        }

                        MessageReactionBadges {
                            id: badges
                            visible: row.isMessage && row.showsReactions
                            // Taps fall through to the row while selecting, which toggles the message.
                            enabled: !row.selecting
                            width: visible ? Math.min(lineWidth, body.maximumWidth) : 0
                            height: visible ? implicitHeight : 0
                            identity: row.identity
                            reactions: row.showsReactions ? row.reactions : []
                            onActivated: emoji => row.reactionActivated(row.identity, emoji)
                        }
                        LocalOutboxStatusLabel {
                            id: outbox
                            visible: row.isMessage && row.outboxState !== ""
                            width: visible ? implicitWidth : 0
                            height: visible ? implicitHeight : 0
                            outboxState: row.outboxState
                            color: row.muted
                        }
                    }
                    }
                }
            }
        }
    }

    // "(editada)", the time and, on own messages, the delivery mark.
    Component {
        id: timeLine

        Row {
            spacing: 0
            Label {
                visible: row.edited // qmllint disable unqualified
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("(editada)")
                color: row.muted // qmllint disable unqualified
                font.family: Theme.fontFamily
                font.pixelSize: 11 * Theme.textScale
                font.weight: Font.Medium
            }
            Item {
                visible: row.edited // qmllint disable unqualified
                width: 4
                height: 1
            }
            Label {
                objectName: "message-time-" + row.identity // qmllint disable unqualified
                anchors.verticalCenter: parent.verticalCenter
                text: row.timeText // qmllint disable unqualified
                color: row.muted // qmllint disable unqualified
                font.family: Theme.fontFamily
                font.pixelSize: 11 * Theme.textScale
                font.weight: Font.Medium
            }
            Item {
                visible: row.statusMark !== "" // qmllint disable unqualified
                width: 2
                height: 1
            }
            MessageStatusIndicator {
                visible: row.statusMark !== "" // qmllint disable unqualified
                anchors.verticalCenter: parent.verticalCenter
                status: row.statusMark // qmllint disable unqualified
                retryEnabled: row.retryEnabled // qmllint disable unqualified
                retrying: row.retrying // qmllint disable unqualified
                iconColor: row.muted // qmllint disable unqualified
                onRetryRequested: row.retryRequested(row.identity) // qmllint disable unqualified
            }
        }
    }

    TapHandler {
        objectName: "message-press-" + row.identity
        enabled: row.isMessage
        onTapped: {
            if (row.selecting)
                row.selectionToggled(row.searchIdentity)
        }
        onLongPressed: {
            if (!row.selecting && row.hasActions)
                row.actionsRequested(row.identity)
        }
    }

    Accessible.role: Accessible.ListItem
    Accessible.name: row.accessibleName
    Accessible.description: row.accessibleHint
    Accessible.onPressAction: {
        if (!row.selecting && row.hasActions)
            row.actionsRequested(row.identity)
    }
}
