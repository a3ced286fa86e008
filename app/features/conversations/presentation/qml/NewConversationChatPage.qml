import QtQuick
import Trivalo.Conversations

// The chat a person chose on the new-conversation page, in the page's place; its close action
// goes back to whatever opened the page.
Item {
    id: holder
    required property HistoryConversationPageModel model

    HistoryConversationPage {
        anchors.fill: parent
        model: holder.model
        onCloseRequested: NewConversationPages.back()
    }
}
