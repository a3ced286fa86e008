import QtQuick
import Trivalo.Conversations

// The chat a person chose on the new-conversation page, in the page's place; its close action
// goes back to whatever opened the page.
HistoryConversationPage {
    onCloseRequested: NewConversationPages.back()
}
