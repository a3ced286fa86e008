import QtQuick
import Trivalo.Conversations

// The chat's message list. The page gives the rows (`model`), how each is drawn (`delegate`) and
// the scroller that moves the list; every row's model carries its search identity.
ListView {
    id: list
    objectName: "chat-message-list"

    required property ChatMessageScroller scroller

    clip: true
    // The list moves only when the user or the scroller moves it, never to follow a current item.
    currentIndex: -1
    highlightFollowsCurrentItem: false
    keyNavigationEnabled: false
    boundsBehavior: Flickable.StopAtBounds

    ChatMessageListViewport {
        list: list
        scroller: list.scroller
    }
}
