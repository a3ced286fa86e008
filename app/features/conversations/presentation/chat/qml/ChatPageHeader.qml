import QtQuick
import Trivalo.Conversations

// The chat page's header region: the header bar over the page's header model, which the page
// feeds on every build and whose requests the page answers.
Item {
    id: header
    objectName: "chat-header"
    required property ChatPageModel model

    implicitHeight: bar.implicitHeight

    ChatHeaderBar {
        id: bar
        anchors.fill: parent
        model: header.model.header
    }

    // chat header menu
    ChatHeaderMenu {
        anchors.fill: parent
        model: header.model.headerMenu
    }
}
