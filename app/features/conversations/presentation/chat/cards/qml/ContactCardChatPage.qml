import QtQuick
import Trivalo.Core
import Trivalo.Conversations

// The chat a contact card's "Mensagem" opened, on a route of its own; closing it goes back to the
// chat that holds the card.
Item {
    id: holder
    required property HistoryConversationPageModel model
    required property Navigator navigator

    HistoryConversationPage {
        anchors.fill: parent
        model: holder.model
        onCloseRequested: holder.navigator.maybePop()
    }
}
