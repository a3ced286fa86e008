import QtQuick
import QtQml.Models
import QtQuick.Controls.Basic
import Trivalo.Conversations

// One entry per folder: "Adicionar a …" or "Remover de …"; each hands its folder to the page.
Menu {
    id: menu

    property conversationRowView row

    signal chosen(string folderId)

    Instantiator {
        model: menu.row.folderIds
        delegate: MenuItem {
            required property int index
            required property string modelData
            // The menu goes first when the row does: nothing to read then.
            objectName: menu ? "folder-membership-" + menu.row.conversationId + "-" + modelData : "" // qmllint disable type
            text: menu ? menu.row.folderTexts[index] : "" // qmllint disable type
            onTriggered: if (menu) menu.chosen(modelData) // qmllint disable type
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
