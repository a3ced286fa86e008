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
    // The rows' string list of the server's attachment ids and list of {emoji, count, mine} maps.
    required property var attachmentIds
    required property var reactions
    // A file of the local mode instead of the server's.
    required property bool legacyAttachment
    required property string legacyAttachmentId
    required property string legacyAttachmentName
    required property string legacyAttachmentSize
    required property bool legacyAttachmentImage
    required property string legacyAttachmentColor
    // attachment tiles: the page's tiles (none: received files show as names only) and this
    // message's.
    property ChatAttachmentTiles attachmentTiles: null
    readonly property RemoteMessageAttachments messageTiles:
        attachmentTiles !== null && isMessage && !deleted && attachmentIds.length > 0
        ? (attachmentTiles.revision, attachmentTiles.tiles(identity)) : null
    required property string outboxState
    required property bool compactVoice
    required property bool emphasis
    required property bool hasStatusReply
    // contact cards
    required property bool cardInteractive
    required property bool cardUnavailable
    // points: the point as message text, and whether it is shown without a usable session
    required property string pointContent
    required property bool pointRetained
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
    required property bool voiceSurface
    required property string voiceSenderName
    required property string voiceSenderAvatarUrl
    required property int voiceSenderRevision
    required property string pendingVoiceBatchId
    required property bool pendingVoiceFailed
    required property bool pendingVoiceDiscardEnabled
    // The chat's voice playback; none: voice notes show as files.
    property ChatVoicePlayback voicePlayback: null
    // voice transcripts: the chat's transcripts (none: no transcript is shown) and the notes of
    // this message that show one.
    property ChatVoiceTranscripts voiceTranscripts: null
    required property string transcriptMessageId
    required property var transcriptAttachmentIds
    // live locations: the chat's live locations (none: the least form) and the message a live
    // card reads.
    property LiveLocationEnvironment liveLocations: null
    required property string liveMessageId
    required property string liveConversationId
    required property string liveSenderId
    required property string liveCreatedAt
    required property string liveExpiresAt
    required property string liveStoppedAt
    readonly property bool showsVoicePlayer: row.voicePlayable && row.voicePlayback !== null
                                             && row.voicePlayback.available && row.voiceAttachmentId !== ""
    // The note alone, by its sender's avatar, in the voice bubble instead of the ordinary one.
    readonly property bool holdsVoiceSurface: row.isMessage && row.voiceSurface && row.showsVoicePlayer
    // A queued note the player can play: the pending voice bubble with its upload's status.
    readonly property bool holdsPendingVoice: row.rowKind === 2 && row.showsVoicePlayer && row.pendingVoiceBatchId !== ""
    readonly property bool voiceCurrent: row.showsVoicePlayer
                                         && row.voicePlayback.currentAttachmentId === row.voiceAttachmentId

    signal actionsRequested(string identity)
    signal selectionToggled(string searchIdentity)
    signal replyQuoteActivated(string targetIdentity)
    signal reactionActivated(string identity, string emoji)
    signal retryRequested(string identity)
    signal outboxActionsRequested(string identity)
    // voice notes and status quotes
    signal statusQuoteActivated(string identity)
    signal voiceToggled(string attachmentId)
    signal voiceSeekRequested(string attachmentId, real position)
    signal voiceRateRequested(string attachmentId)
    signal pendingVoiceRetryRequested(string batchId)
    signal pendingVoiceDiscardRequested(string batchId)
    // attachment tiles: a local-mode file was tapped.
    signal legacyAttachmentActivated(string attachmentId)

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
    // Which pieces the row holds, from its roles alone. Sizes never follow `visible`: that also
    // turns when the list is hidden or lets a row go, and every row would be laid out again for it.
    // The pieces a row rarely holds are loaded only for the rows that do.
    readonly property bool holdsAttachments: (isMessage && showsAttachments && !holdsVoiceSurface)
                                             || (rowKind === 2 && !holdsPendingVoice)
    readonly property bool holdsReply: isMessage && !deleted && hasReply && !holdsVoiceSurface
    readonly property bool holdsStatusView: isMessage && mainBlock === blockStatusReply && statusQuote.present
    // The least form stands for the cards a page without their own views cannot draw. A poll row
    // of a page with poll cards shows its card, or nothing while its card is let go before it.
    readonly property bool holdsCardBox: isMessage && showsCard
                                         && !(mainBlock === blockPoll && pollCards !== null)
                                         && !(mainBlock === blockContact && contactCards !== null)
                                         && !(mainBlock === blockLiveLocation && liveLocations !== null
                                              && liveMessageId !== "")
                                         && !(mainBlock === blockPoint && pointContent !== "")
    readonly property bool holdsText: isMessage && showsText && !holdsStatusView
    // The voice bubble is drawn on the surface colours, not the bubble's.
    readonly property color ink: holdsVoiceSurface ? Theme.colors.onSurface : surface.textColor
    readonly property color muted: holdsVoiceSurface ? Theme.colors.onSurfaceVariant : surface.mutedColor

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: 320
    implicitHeight: rowKind === 0 ? 34 : column.implicitHeight

    // The loader ahead of older messages.
    Loader {
        anchors.centerIn: parent
        active: row.rowKind === 0
        sourceComponent: AvatarProgressRing {
            objectName: "chat-older-loader"
            width: 18
            height: 18
            strokeWidth: 2
            color: Theme.colors.primary
            Accessible.role: Accessible.Indicator
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: true
            }
        }
    }

    Column {
        id: column
        objectName: row.rowKind === 2 ? "pending-voice-" + row.rowId : "message-row-" + row.identity
        visible: row.rowKind !== 0
        width: row.width

        Loader {
            active: row.isMessage && row.sectionLabel !== ""
            width: parent.width
            sourceComponent: Item {
                objectName: "chat-section-label"
                implicitHeight: section.implicitHeight + 16
                Label {
                    id: section
                    anchors.centerIn: parent
                    text: row.sectionLabel // qmllint disable unqualified
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 12 * Theme.textScale
                    font.weight: Font.DemiBold
                }
            }
        }
        Loader {
            active: row.rowKind !== 0 && row.dayLabel !== ""
            width: parent.width
            sourceComponent: ChatDayLabel {
                text: row.dayLabel // qmllint disable unqualified
            }
        }
        Loader {
            active: row.isMessage && row.blockStart
            width: parent.width
            sourceComponent: GroupMessageAuthorHeader {
                objectName: "group-message-author-" + row.identity // qmllint disable unqualified
                userId: row.authorUserId // qmllint disable unqualified
                name: row.authorName // qmllint disable unqualified
                avatarUrl: row.authorAvatarUrl // qmllint disable unqualified
                avatarRevision: row.authorAvatarRevision // qmllint disable unqualified
            }
        }

        Item {
            width: parent.width
            height: row.holdsVoiceSurface || row.holdsPendingVoice ? voiceBubble.height : surface.implicitHeight

            // Selection mode's check, at the start of the row.
            Loader {
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                active: row.isMessage && row.selecting
                sourceComponent: Rectangle {
                    objectName: "message-selection-" + row.identity // qmllint disable unqualified
                    width: 20
                    height: 20
                    radius: 10
                    color: row.selected ? Theme.colors.primary : "transparent" // qmllint disable unqualified
                    border.width: 2
                    border.color: row.selected ? Theme.colors.primary : Theme.colors.outline // qmllint disable unqualified
                    TrivaloIcon {
                        anchors.centerIn: parent
                        visible: row.selected // qmllint disable unqualified
                        kind: TrivaloIcon.Check
                        size: 14
                        color: Theme.colors.onPrimary
                    }
                }
            }
            Loader {
                anchors.fill: parent
                active: row.isMessage && row.highlighted
                sourceComponent: Rectangle {
                    objectName: "message-highlight-" + row.identity // qmllint disable unqualified
                    color: Theme.colors.tertiaryContainer
                    opacity: 0.25
                }
            }

            // voice notes: the voice bubble
            Loader {
                id: voiceBubble
                active: row.holdsVoiceSurface || row.holdsPendingVoice
                x: row.selecting ? 24 : 0
                width: parent.width - x
                sourceComponent: row.holdsPendingVoice ? pendingVoiceBlock : voiceBubbleBlock
            }

            ChatMessageBubbleSurface {
                id: surface
                visible: !row.holdsVoiceSurface && !row.holdsPendingVoice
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
                    // the metadata line can sit at the bubble's end. A piece that is not loaded or
                    // not shown counts for nothing.
                    Item {
                        id: body
                        // Never narrower than the smallest bubble's content, even in a list not laid
                        // out yet: a wrapping text given no width at all measures itself anew each
                        // time it gets one.
                        readonly property real maximumWidth: Math.max(surface.contentMinimumWidth,
                                                                      surface.contentMaximumWidth)
                                                             - padding.leftInset - padding.rightInset
                        implicitWidth: Math.max(attachments.width, reply.width, marks.width, cardBox.width,
                                                row.holdsText ? messageText.width : 0, searchText.width,
                                                metadata.width, badges.width, outbox.width, contactCard.width,
                                                pollLoader.width, statusView.width, liveLocationCard.width,
                                                pointCard.width)
                        implicitHeight: pieces.implicitHeight

                    Column {
                        id: pieces
                        width: body.width
                        spacing: 0

                        // Attachments (least form: one tile per file, with the time inside for an
                        // inline voice note).
                        Loader {
                            id: attachments
                            active: row.holdsAttachments
                            sourceComponent: attachmentsBlock
                        }

                        // The quote of the replied message; tapping it jumps there.
                        Loader {
                            id: reply
                            active: row.holdsReply
                            sourceComponent: Column {
                                Rectangle {
                                    objectName: "message-reply-" + row.identity // qmllint disable unqualified
                                    width: Math.min(Math.max(quoteSender.implicitWidth, quoteText.implicitWidth) + 14,
                                                    body.maximumWidth) // qmllint disable unqualified
                                    height: quote.implicitHeight + 8
                                    radius: 6
                                    color: Qt.rgba(row.ink.r, row.ink.g, row.ink.b, 0.08) // qmllint disable unqualified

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
                                            text: row.replySenderName // qmllint disable unqualified
                                            elide: Text.ElideRight
                                            color: Theme.colors.primary
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 12 * Theme.textScale
                                            font.weight: Font.DemiBold
                                        }
                                        Label {
                                            id: quoteText
                                            width: parent.width
                                            text: row.replyText // qmllint disable unqualified
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            color: row.ink // qmllint disable unqualified
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 12 * Theme.textScale
                                        }
                                    }
                                    // In selection mode the row's own tap toggles the message.
                                    TapHandler {
                                        enabled: !row.selecting // qmllint disable unqualified
                                        onTapped: {
                                            if (row.replyTargetIdentity !== "") // qmllint disable unqualified
                                                row.replyQuoteActivated(row.replyTargetIdentity) // qmllint disable unqualified
                                        }
                                    }
                                }
                                Item {
                                    width: 1
                                    height: 4
                                }
                            }
                        }

                        // The content column: marks, the main block, the metadata line.
                        Column {
                            objectName: "message-content-" + row.identity
                            visible: row.isMessage
                            width: parent.width
                            spacing: 0

                            Loader {
                                id: marks
                                active: row.isMessage && row.showsMarks && !row.holdsVoiceSurface
                                sourceComponent: marksBlock
                            }
                            Component {
                                id: marksBlock
                                Row {
                                    spacing: 4
                                    ConversationGlyph {
                                        objectName: "pinned-message-" + row.identity // qmllint disable unqualified
                                        visible: row.pinned // qmllint disable unqualified
                                        kind: ConversationGlyph.Pin
                                        width: 14
                                        height: 14
                                        color: row.muted // qmllint disable unqualified
                                    }
                                    ConversationGlyph {
                                        objectName: "starred-message-" + row.identity // qmllint disable unqualified
                                        visible: row.starred // qmllint disable unqualified
                                        kind: ConversationGlyph.Star
                                        width: 14
                                        height: 14
                                        color: row.muted // qmllint disable unqualified
                                    }
                                    Label {
                                        visible: row.forwarded // qmllint disable unqualified
                                        text: qsTr("Encaminhada")
                                        color: row.muted // qmllint disable unqualified
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 11 * Theme.textScale
                                        font.italic: true
                                    }
                                }
                            }

                            // polls: the poll card, drawn from the page's card of this message
                            Loader {
                                id: pollLoader
                                active: row.isMessage && row.pollCard !== null
                                width: active ? Math.min(344, body.maximumWidth) : 0
                                sourceComponent: ChatPollCard {
                                    objectName: "poll-" + row.identity // qmllint disable unqualified
                                    model: row.pollCard // qmllint disable unqualified
                                    maximumWidth: body.maximumWidth // qmllint disable unqualified
                                    ink: row.ink // qmllint disable unqualified
                                    muted: row.muted // qmllint disable unqualified
                                }
                            }

                            // Least form of the cards later work draws in full.
                            Loader {
                                id: cardBox
                                active: row.holdsCardBox
                                sourceComponent: Rectangle {
                                    objectName: row.mainBlock === row.blockPoll ? "poll-" + row.identity // qmllint disable unqualified
                                                                                : "message-card-" + row.identity // qmllint disable unqualified
                                    width: Math.min(Math.max(cardTitle.implicitWidth, cardSubtitle.implicitWidth) + 42,
                                                    body.maximumWidth) // qmllint disable unqualified
                                    height: Math.max(card.implicitHeight, 24) + 12
                                    radius: 8
                                    color: Qt.rgba(row.ink.r, row.ink.g, row.ink.b, 0.07) // qmllint disable unqualified
                                    border.width: 1
                                    border.color: Qt.rgba(row.ink.r, row.ink.g, row.ink.b, 0.15) // qmllint disable unqualified

                                    ChatVisualGlyph {
                                        x: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 22
                                        height: 22
                                        color: row.ink // qmllint disable unqualified
                                        kind: row.mainBlock === row.blockPoll ? ChatVisualGlyph.Poll // qmllint disable unqualified
                                              : row.mainBlock === row.blockContact ? ChatVisualGlyph.Contact // qmllint disable unqualified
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
                                            text: row.cardTitle // qmllint disable unqualified
                                            elide: Text.ElideRight
                                            color: row.ink // qmllint disable unqualified
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 14 * Theme.textScale
                                            font.weight: Font.DemiBold
                                        }
                                        Label {
                                            id: cardSubtitle
                                            visible: row.cardSubtitle !== "" // qmllint disable unqualified
                                            width: parent.width
                                            text: row.cardSubtitle // qmllint disable unqualified
                                            elide: Text.ElideRight
                                            color: row.muted // qmllint disable unqualified
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 12 * Theme.textScale
                                        }
                                    }
                                }
                            }
                            // live locations: the live card, made only for a row that holds one.
                            Loader {
                                id: liveLocationCard
                                active: row.isMessage && row.mainBlock === row.blockLiveLocation
                                        && row.liveLocations !== null && row.liveMessageId !== ""
                                sourceComponent: ChatLiveLocationCard {
                                    liveLocations: row.liveLocations // qmllint disable unqualified
                                    messageId: row.liveMessageId // qmllint disable unqualified
                                    conversationId: row.liveConversationId // qmllint disable unqualified
                                    senderId: row.liveSenderId // qmllint disable unqualified
                                    createdAt: row.liveCreatedAt // qmllint disable unqualified
                                    expiresAt: row.liveExpiresAt // qmllint disable unqualified
                                    stoppedAt: row.liveStoppedAt // qmllint disable unqualified
                                    interactive: row.cardInteractive // qmllint disable unqualified
                                    retained: false
                                }
                            }
                            // points: the location card, made only for a row that holds one.
                            Loader {
                                id: pointCard
                                active: row.isMessage && row.mainBlock === row.blockPoint && row.pointContent !== ""
                                width: active ? Math.min(330, body.maximumWidth) : 0
                                sourceComponent: ChatLocationCard {
                                    objectName: "point-" + row.identity // qmllint disable unqualified
                                    pointContent: row.pointContent // qmllint disable unqualified
                                    interactive: row.cardInteractive // qmllint disable unqualified
                                    retained: row.pointRetained // qmllint disable unqualified
                                    mine: row.own // qmllint disable unqualified
                                }
                            }
                            // contact cards: made only for a row that holds one.
                            Loader {
                                id: contactCard
                                active: row.isMessage && row.mainBlock === row.blockContact && row.contactCards !== null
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
                            Loader {
                                id: statusView
                                active: row.holdsStatusView
                                sourceComponent: ChatStatusReplyView {
                                    quote: row.statusQuote // qmllint disable unqualified
                                    identity: row.identity // qmllint disable unqualified
                                    bodyText: row.text // qmllint disable unqualified
                                    textColor: row.ink // qmllint disable unqualified
                                    availableWidth: body.maximumWidth // qmllint disable unqualified
                                    onActivated: {
                                        if (!row.selecting) // qmllint disable unqualified
                                            row.statusQuoteActivated(row.identity) // qmllint disable unqualified
                                    }
                                }
                            }

                            Label {
                                id: messageText
                                objectName: "message-text-" + row.identity
                                visible: row.holdsText && row.searchMarkup === "" // voice notes and status quotes
                                width: Math.min(Math.ceil(naturalText.implicitWidth), body.maximumWidth)
                                text: row.text
                                textFormat: Text.PlainText
                                // A word longer than the bubble breaks instead of running out of it.
                                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                color: row.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 15 * Theme.textScale

                                // The text's width with one line per paragraph. A wrapping text's own
                                // implicit width moves with the width it is given, so the bubble
                                // would measure it against itself, round after round.
                                Text {
                                    id: naturalText
                                    visible: false
                                    text: messageText.text
                                    textFormat: Text.PlainText
                                    font: messageText.font
                                }
                            }
                            // in-chat search: the same text with the search's matches marked.
                            Loader {
                                id: searchText
                                active: row.holdsText && row.searchMarkup !== ""
                                sourceComponent: Label {
                                    objectName: "search-highlight-" + row.identity // qmllint disable unqualified
                                    // The plain form's natural width: rich text measures itself
                                    // against the width it is given, which would loop.
                                    width: messageText.width // qmllint disable unqualified
                                    text: row.searchMarkup // qmllint disable unqualified
                                    textFormat: Text.RichText
                                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                    color: row.ink // qmllint disable unqualified
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 15 * Theme.textScale
                                }
                            }
                            Item {
                                visible: row.showsText
                                width: 1
                                height: 2
                            }

                            Loader {
                                id: metadata
                                objectName: "message-metadata-" + row.identity
                                active: row.isMessage && !row.compactVoice && !row.holdsVoiceSurface
                                visible: active
                                anchors.right: parent.right
                                sourceComponent: timeLine
                            }
                        }

                        Loader {
                            id: badges
                            active: row.isMessage && row.showsReactions && !row.holdsVoiceSurface
                            sourceComponent: reactionsBlock
                        }
                        Component {
                            id: reactionsBlock
                            MessageReactionBadges {
                                // Taps fall through to the row while selecting, which toggles the
                                // message.
                                enabled: !row.selecting // qmllint disable unqualified
                                width: Math.min(lineWidth, body.maximumWidth) // qmllint disable unqualified
                                identity: row.identity // qmllint disable unqualified
                                reactions: row.reactions // qmllint disable unqualified
                                onActivated: emoji => row.reactionActivated(row.identity, emoji) // qmllint disable unqualified
                            }
                        }
                        Loader {
                            id: outbox
                            active: row.isMessage && row.outboxState !== "" && !row.holdsVoiceSurface
                            sourceComponent: outboxBlock
                        }
                        Component {
                            id: outboxBlock
                            LocalOutboxStatusLabel {
                                outboxState: row.outboxState // qmllint disable unqualified
                                color: row.muted // qmllint disable unqualified
                            }
                        }
                    }
                    }
                }
            }
        }
    }

    // voice notes: the voice bubble of a note sent or received, with the message's marks above the
    // player and its reactions and outbox state below.
    Component {
        id: voiceBubbleBlock

        VoiceMessageSurface {
            // The levels come from the cached copy, when there is one.
            Component.onCompleted: row.voicePlayback.prepareWaveform(row.voiceAttachmentId) // qmllint disable unqualified
            mine: row.own // qmllint disable unqualified
            emphasised: row.emphasis // qmllint disable unqualified
            bubbleKey: "message-bubble-" + row.identity // qmllint disable unqualified
            avatarKey: row.voiceSenderKey // qmllint disable unqualified
            avatarName: row.voiceSenderName // qmllint disable unqualified
            avatarUrl: row.voiceSenderAvatarUrl // qmllint disable unqualified
            avatarRevision: row.voiceSenderRevision // qmllint disable unqualified

            Item {
                id: voiceContent
                // Taps fall through to the row while selecting, which toggles the message.
                enabled: !row.selecting // qmllint disable unqualified
                implicitWidth: voiceControls.implicitWidth
                implicitHeight: voicePieces.implicitHeight

                Column {
                    id: voicePieces
                    width: parent.width
                    Loader {
                        active: row.showsMarks // qmllint disable unqualified
                        x: 6
                        sourceComponent: marksBlock // qmllint disable unqualified
                    }
                    InlineVoiceNoteControls {
                        id: voiceControls
                        width: parent.width
                        noteId: row.voiceAttachmentId // qmllint disable unqualified
                        duration: row.voiceDurationMs // qmllint disable unqualified
                        position: row.voiceCurrent ? row.voicePlayback.positionMs : 0 // qmllint disable unqualified
                        playing: row.voiceCurrent && row.voicePlayback.playing // qmllint disable unqualified
                        // A step under way on this note, or its download before it plays.
                        preparing: (row.voiceCurrent && row.voicePlayback.busy) // qmllint disable unqualified
                                   || (row.voicePlayback.notesRevision, row.voicePlayback.waitingFor(row.voiceAttachmentId)) // qmllint disable unqualified
                        waveform: (row.voicePlayback.notesRevision, row.voicePlayback.waveformFor(row.voiceAttachmentId)) // qmllint disable unqualified
                        rate: (row.voicePlayback.notesRevision, row.voicePlayback.rateFor(row.voiceAttachmentId)) // qmllint disable unqualified
                        textColor: row.ink // qmllint disable unqualified
                        mutedColor: row.muted // qmllint disable unqualified
                        footer: timeLine // qmllint disable unqualified
                        onToggle: row.voiceToggled(row.voiceAttachmentId) // qmllint disable unqualified
                        onSeek: position => row.voiceSeekRequested(row.voiceAttachmentId, position) // qmllint disable unqualified
                        onCycleRate: row.voiceRateRequested(row.voiceAttachmentId) // qmllint disable unqualified
                    }
                    // voice transcripts: under the received note
                    Repeater {
                        model: row.voiceTranscripts !== null ? row.transcriptAttachmentIds : [] // qmllint disable unqualified
                        delegate: VoiceNoteTranscript {
                            required property string modelData
                            x: 6
                            transcripts: row.voiceTranscripts // qmllint disable unqualified
                            messageId: row.transcriptMessageId // qmllint disable unqualified
                            attachmentId: modelData
                            ink: row.ink // qmllint disable unqualified
                            muted: row.muted // qmllint disable unqualified
                            maximumWidth: Math.max(0, voicePieces.width - 12) // qmllint disable unqualified
                        }
                    }
                    Loader {
                        active: row.showsReactions // qmllint disable unqualified
                        x: 6
                        sourceComponent: reactionsBlock // qmllint disable unqualified
                    }
                    Loader {
                        active: row.outboxState !== "" // qmllint disable unqualified
                        x: 6
                        sourceComponent: outboxBlock // qmllint disable unqualified
                    }
                }
            }
        }
    }

    // voice notes: a queued note, played from its staged file, with its upload's status menu
    Component {
        id: pendingVoiceBlock

        PendingVoiceBubble {
            playback: row.voicePlayback // qmllint disable unqualified
            batchId: row.pendingVoiceBatchId // qmllint disable unqualified
            noteId: row.voiceAttachmentId // qmllint disable unqualified
            durationMs: row.voiceDurationMs // qmllint disable unqualified
            failed: row.pendingVoiceFailed // qmllint disable unqualified
            discardEnabled: row.pendingVoiceDiscardEnabled // qmllint disable unqualified
            timeText: row.timeText // qmllint disable unqualified
            avatarKey: row.voiceSenderKey // qmllint disable unqualified
            avatarName: row.voiceSenderName // qmllint disable unqualified
            avatarUrl: row.voiceSenderAvatarUrl // qmllint disable unqualified
            avatarRevision: row.voiceSenderRevision // qmllint disable unqualified
            onRetryRequested: batchId => row.pendingVoiceRetryRequested(batchId) // qmllint disable unqualified
            onDiscardRequested: batchId => row.pendingVoiceDiscardRequested(batchId) // qmllint disable unqualified
        }
    }

    // The attachments of a message, or the queued voice note of a pending row.
    Component {
        id: attachmentsBlock

        Row {
            id: attachmentArea
            objectName: "remote-message-attachments-" + row.identity // qmllint disable unqualified
            spacing: 6

            // attachment tiles: the message's tiles check their files and show snack bars only
            // while this area is on screen.
            property RemoteMessageAttachments shownTiles: null
            readonly property RemoteMessageAttachments wantedTiles: row.messageTiles // qmllint disable unqualified
            function followTiles() {
                if (attachmentArea.shownTiles === attachmentArea.wantedTiles)
                    return
                if (attachmentArea.shownTiles !== null)
                    attachmentArea.shownTiles.setShown(false)
                attachmentArea.shownTiles = attachmentArea.wantedTiles
                if (attachmentArea.shownTiles !== null)
                    attachmentArea.shownTiles.setShown(true)
            }
            onWantedTilesChanged: followTiles()
            Component.onCompleted: followTiles()
            Component.onDestruction: if (attachmentArea.shownTiles !== null) attachmentArea.shownTiles.setShown(false)

            Column {
                spacing: 4
                // voice notes and status quotes: the inline player stands for the note's file
                Loader {
                    active: row.showsVoicePlayer // qmllint disable unqualified
                    sourceComponent: ChatInlineVoicePlayer {
                        playback: row.voicePlayback // qmllint disable unqualified
                        attachmentId: row.voiceAttachmentId // qmllint disable unqualified
                        durationMs: row.voiceDurationMs // qmllint disable unqualified
                        textColor: row.ink // qmllint disable unqualified
                        mutedColor: row.muted // qmllint disable unqualified
                        senderKey: row.voiceSenderKey // qmllint disable unqualified
                        senderName: row.voiceSenderName // qmllint disable unqualified
                        senderAvatarUrl: row.voiceSenderAvatarUrl // qmllint disable unqualified
                        senderRevision: row.voiceSenderRevision // qmllint disable unqualified
                        onToggled: attachmentId => row.voiceToggled(attachmentId) // qmllint disable unqualified
                    }
                }
                // attachment tiles: one per file of the server, or the local mode's one file
                Repeater {
                    model: row.showsVoicePlayer || row.messageTiles === null ? null // qmllint disable unqualified
                           : row.messageTiles.tiles // qmllint disable unqualified
                    delegate: RemoteAttachmentTile {
                        owner: row.messageTiles // qmllint disable unqualified
                        ink: row.ink // qmllint disable unqualified
                        muted: row.muted // qmllint disable unqualified
                        maximumWidth: body.maximumWidth // qmllint disable unqualified
                    }
                }
                Loader {
                    active: row.legacyAttachment && row.isMessage // qmllint disable unqualified
                    sourceComponent: LegacyAttachmentTile {
                        attachmentId: row.legacyAttachmentId // qmllint disable unqualified
                        messageId: row.identity // qmllint disable unqualified
                        name: row.legacyAttachmentName // qmllint disable unqualified
                        sizeText: row.legacyAttachmentSize // qmllint disable unqualified
                        image: row.legacyAttachmentImage // qmllint disable unqualified
                        colour: row.legacyAttachmentColor // qmllint disable unqualified
                        ink: row.ink // qmllint disable unqualified
                        muted: row.muted // qmllint disable unqualified
                        onActivated: attachmentId => row.legacyAttachmentActivated(attachmentId) // qmllint disable unqualified
                    }
                }
                // A queued note without the player.
                Repeater {
                    model: row.showsVoicePlayer ? [] // qmllint disable unqualified
                           : row.rowKind === 2 ? [qsTr("Mensagem de voz")] : [] // qmllint disable unqualified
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
                // voice transcripts: under the received notes
                Repeater {
                    model: row.voiceTranscripts !== null ? row.transcriptAttachmentIds : [] // qmllint disable unqualified
                    delegate: VoiceNoteTranscript {
                        required property string modelData
                        transcripts: row.voiceTranscripts // qmllint disable unqualified
                        messageId: row.transcriptMessageId // qmllint disable unqualified
                        attachmentId: modelData
                        ink: row.ink // qmllint disable unqualified
                        muted: row.muted // qmllint disable unqualified
                        maximumWidth: body.maximumWidth // qmllint disable unqualified
                    }
                }
                // voice notes and status quotes: a queued note's own actions
                Row {
                    visible: row.rowKind === 2 && row.pendingVoiceBatchId !== "" // qmllint disable unqualified
                    spacing: 12
                    Label {
                        objectName: "pending-voice-retry-" + row.pendingVoiceBatchId // qmllint disable unqualified
                        visible: row.pendingVoiceFailed // qmllint disable unqualified
                        text: qsTr("Tentar enviar novamente")
                        color: Theme.colors.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 * Theme.textScale
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: row.pendingVoiceRetryRequested(row.pendingVoiceBatchId) // qmllint disable unqualified
                        TapHandler {
                            onTapped: row.pendingVoiceRetryRequested(row.pendingVoiceBatchId) // qmllint disable unqualified
                        }
                    }
                    Label {
                        objectName: "pending-voice-discard-" + row.pendingVoiceBatchId // qmllint disable unqualified
                        text: qsTr("Descartar áudio")
                        color: row.muted // qmllint disable unqualified
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 * Theme.textScale
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: row.pendingVoiceDiscardRequested(row.pendingVoiceBatchId) // qmllint disable unqualified
                        TapHandler {
                            onTapped: row.pendingVoiceDiscardRequested(row.pendingVoiceBatchId) // qmllint disable unqualified
                        }
                    }
                }
            }
            Loader {
                active: row.compactVoice || row.rowKind === 2 // qmllint disable unqualified
                anchors.bottom: parent.bottom
                sourceComponent: timeLine // qmllint disable unqualified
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
