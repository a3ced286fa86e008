import QtQuick
import Trivalo.Conversations

// The chat a notice opened, on a route of its own over the app's pages.
Item {
    id: holder
    objectName: "notification-chat-page"
    // The route's argument: the conversation the chat shows.
    required property string conversationId
    required property ChatPageModel model

    ChatPage {
        anchors.fill: parent
        model: holder.model
    }
}
