import QtQuick
import Trivalo.Conversations

// A live-location message in the chat: the location bubble filled from the card's model, which
// decides what it shows, when it reads and what a tap does.
Item {
    id: card

    property LiveLocationEnvironment liveLocations: null
    property string messageId: ""
    property string conversationId: ""
    property string senderId: ""
    property string createdAt: ""
    property string expiresAt: ""
    property string stoppedAt: ""
    // False while the chat selects messages.
    property bool interactive: true
    // The chat shows retained history without a usable session.
    property bool retained: false

    readonly property LiveLocationDetailsModel model: details

    objectName: "chat-live-location-card-" + messageId
    implicitWidth: bubble.implicitWidth
    implicitHeight: bubble.implicitHeight

    LiveLocationDetailsModel {
        id: details
        environment: card.liveLocations
        messageId: card.messageId
        conversationId: card.conversationId
        senderId: card.senderId
        createdAt: card.createdAt
        expiresAt: card.expiresAt
        stoppedAt: card.stoppedAt
        interactive: card.interactive
        retained: card.retained
        inlineView: true
    }
    Component.onCompleted: details.appear()

    ChatLocationBubble {
        id: bubble
        anchors.fill: parent
        title: details.title
        subtitle: details.subtitle
        status: details.status
        openLabel: details.openLabel
        pointContent: details.pointContent
        ended: details.ended
        revealed: details.revealed
        retained: card.retained
        mine: false
        openable: details.active
        revealable: details.active
        onOpenRequested: details.open()
        onRevealRequested: details.reveal()
    }
}
