import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The message area: the retained timeline or a progress indicator while loading, the error's
// text, the empty state, or the list of the presented messages.
Item {
    id: area
    required property ChatPageModel model
    property Component historyTimeline: null

    readonly property int body: area.model.body

    BusyIndicator {
        objectName: "chat-loading"
        anchors.centerIn: parent
        visible: area.body === ChatPageModel.Loading
        running: visible
    }

    Loader {
        objectName: "chat-history-timeline"
        anchors.fill: parent
        active: area.body === ChatPageModel.HistoryTimeline && area.historyTimeline !== null
        sourceComponent: area.historyTimeline
    }

    Label {
        objectName: "chat-error"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: area.body === ChatPageModel.Error
        text: area.model.errorText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.colors.error
    }

    ChatEmptyState {
        anchors.fill: parent
        visible: area.body === ChatPageModel.Empty
        group: area.model.group
    }

    ChatMessageList {
        id: list
        anchors.fill: parent
        visible: area.body === ChatPageModel.List
        spacing: 4
        scroller: area.model.scroller
        model: area.model.rows

        delegate: ChatMessageRowView {
            onActionsRequested: identity => area.model.requestMessageActions(identity) // qmllint disable unqualified
            onOutboxActionsRequested: identity => area.model.requestMessageActions(identity) // qmllint disable unqualified
            onSelectionToggled: searchIdentity => area.model.toggleSelection(searchIdentity) // qmllint disable unqualified
            onReplyQuoteActivated: targetIdentity => area.model.activateReplyQuote(targetIdentity) // qmllint disable unqualified
            onReactionActivated: (identity, emoji) => area.model.activateReaction(identity, emoji) // qmllint disable unqualified
            onRetryRequested: identity => area.model.retryMessage(identity) // qmllint disable unqualified
            contactCards: area.model.contactCards // qmllint disable unqualified
            // live locations
            liveLocations: area.model.liveLocations // qmllint disable unqualified
            // polls
            pollCards: area.model.pollCards // qmllint disable unqualified
            // voice notes and status quotes
            voicePlayback: area.model.voice // qmllint disable unqualified
            voiceTranscripts: area.model.voiceTranscripts // qmllint disable unqualified
            // attachment tiles
            attachmentTiles: area.model.attachmentTiles // qmllint disable unqualified
            onStatusQuoteActivated: identity => area.model.openStatusQuote(identity) // qmllint disable unqualified
            onLegacyAttachmentActivated: area.model.openLocalAttachment(identity) // qmllint disable unqualified
            onVoiceToggled: attachmentId => area.model.voice.toggle(attachmentId) // qmllint disable unqualified
            onVoiceSeekRequested: (attachmentId, position) => area.model.voice.seek(attachmentId, position) // qmllint disable unqualified
            onVoiceRateRequested: attachmentId => area.model.voice.cycleRate(attachmentId) // qmllint disable unqualified
            onPendingVoiceRetryRequested: batchId => area.model.retryUpload(batchId) // qmllint disable unqualified
            onPendingVoiceDiscardRequested: batchId => area.model.cancelUpload(batchId) // qmllint disable unqualified
        }
    }

    // The sheet of a message still in the outbox, along the area's bottom edge.
    Loader {
        anchors.fill: parent
        active: area.model.outboxActions !== null
        sourceComponent: Item {
            LocalOutboxActionsSheet {
                model: area.model.outboxActions // qmllint disable unqualified
            }
        }
    }

    // message actions
    // The message sheet and the default-reaction picker it opens, along the area's bottom edge.
    Item {
        anchors.fill: parent
        MessageActionSheet {
            model: area.model.messageActions
        }
        Loader {
            anchors.fill: parent
            active: area.model.messageActions.picker !== null
            sourceComponent: Item {
                DefaultReactionPickerSheet {
                    model: area.model.messageActions.picker // qmllint disable unqualified
                }
            }
        }
    }
    // contact cards
    ChatContactCardOverlays {
        anchors.fill: parent
        cards: area.model.contactCards
    }
}
