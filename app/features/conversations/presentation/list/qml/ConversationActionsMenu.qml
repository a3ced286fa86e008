import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// A row's actions; each entry hands its value to the page.
Menu {
    id: menu

    property conversationRowView row

    signal chosen(string value)

    MenuItem {
        objectName: "toggle-pin-" + menu.row.conversationId
        text: menu.row.pinText
        onTriggered: menu.chosen("pin")
    }
    MenuItem {
        objectName: "toggle-mute-" + menu.row.conversationId
        text: menu.row.muteText
        onTriggered: menu.chosen("mute")
    }
    MenuItem {
        objectName: "toggle-archive-" + menu.row.conversationId
        text: menu.row.archiveText
        onTriggered: menu.chosen("archive")
    }
    MenuItem {
        objectName: "toggle-favorite-" + menu.row.conversationId
        text: menu.row.favoriteText
        onTriggered: menu.chosen("favorite")
    }
    ConversationDangerItem {
        objectName: "delete-conversation-" + menu.row.conversationId
        shown: menu.row.deleteShown
        enabled: menu.row.deleteEnabled
        text: qsTr("Apagar conversa")
        onTriggered: menu.chosen("delete")
    }
    ConversationDangerItem {
        objectName: "clear-group-conversation-" + menu.row.conversationId
        shown: menu.row.clearGroupShown
        enabled: menu.row.clearGroupEnabled
        text: qsTr("Limpar conversa")
        onTriggered: menu.chosen("clear-group")
    }
    ConversationDangerItem {
        objectName: "leave-group-conversation-" + menu.row.conversationId
        shown: menu.row.leaveGroupShown
        text: qsTr("Sair do grupo…")
        onTriggered: menu.chosen("leave-group")
    }
}
