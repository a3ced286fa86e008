import QtQuick
import Trivalo.Core
import Trivalo.Conversations

// The folder bar at the top of the filters-and-folders panel: "Todas", one chip per folder, the
// button that creates a folder and, while a folder is shown, its menu.
// Lines marked "qmllint disable unqualified" read the folder roles through the delegate's
// `model`: the role is named "id", which a required property cannot be.
Flow {
    id: folderBar
    objectName: "conversation-folders"
    required property ConversationListPageModel model

    leftPadding: 12
    rightPadding: 12
    spacing: 8

    ConversationFilterChip {
        objectName: "folder-all"
        text: qsTr("Todas")
        selected: !folderBar.model.folderActive
        onClicked: folderBar.model.selectFolder("")
    }

    Repeater {
        model: folderBar.model.folders
        delegate: ConversationFilterChip {
            objectName: "folder-" + model.id // qmllint disable unqualified
            text: model.name // qmllint disable unqualified
            selected: model.active // qmllint disable unqualified
            onClicked: folderBar.model.selectFolder(model.id) // qmllint disable unqualified
        }
    }

    ConversationListToolButton {
        objectName: "create-folder"
        glyphSize: 22
        implicitWidth: 36
        implicitHeight: 36
        enabled: !folderBar.model.readOnly
        tooltip: qsTr("Criar pasta")
        // A glyph of its own size in the middle: the button would stretch its content.
        contentItem: Item {
            ConversationGlyph {
                anchors.centerIn: parent
                width: 22
                height: 22
                kind: ConversationGlyph.CreateFolder
                color: Theme.colors.primary
            }
        }
        onClicked: folderBar.model.createFolder()
    }

    ConversationListToolButton {
        id: folderActions
        objectName: "folder-actions"
        glyphSize: 22
        implicitWidth: 36
        implicitHeight: 36
        visible: folderBar.model.folderActive
        enabled: !folderBar.model.readOnly
        tooltip: qsTr("Acoes da pasta")
        contentItem: TrivaloIcon {
            kind: TrivaloIcon.More
            size: 22
            color: Theme.colors.onSurfaceVariant
        }
        onClicked: folderMenu.popup(folderActions, 0, folderActions.height)

        ConversationListMenu {
            id: folderMenu
            ConversationListMenuItem {
                objectName: "rename-active-folder"
                text: qsTr("Renomear pasta")
                onTriggered: folderBar.model.folderMenuChosen("rename")
            }
            ConversationListMenuItem {
                objectName: "delete-active-folder"
                text: qsTr("Remover pasta")
                onTriggered: folderBar.model.folderMenuChosen("delete")
            }
        }
    }
}
