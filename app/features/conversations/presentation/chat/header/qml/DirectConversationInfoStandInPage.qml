import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// A direct conversation's info page as the chat reaches it: the person's name and picture, the
// in-chat search and the removal of the conversation from the user's lists. Layout and bindings
// only: `model` answers the route.
Control {
    id: page
    objectName: "direct-conversation-info-page"
    palette.window: Theme.colors.surface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface

    required property DirectConversationInfoStandInModel model
    property string conversationId: ""

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4

            ToolButton {
                objectName: "direct-conversation-info-back"
                text: "\u2190"
                palette.buttonText: Theme.colors.onSurface
                Accessible.name: qsTr("Voltar")
                onClicked: page.model.back()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Dados do contato")
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.bold: true
                font.pixelSize: 18 * Theme.textScale
            }
        }

        GroupMemberAvatar {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            name: page.model.title
            avatarUrl: page.model.avatarUrl
            radius: 48
        }

        Label {
            objectName: "direct-conversation-info-title"
            Layout.fillWidth: true
            Layout.margins: 16
            horizontalAlignment: Text.AlignHCenter
            text: page.model.title
            elide: Text.ElideRight
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22 * Theme.textScale
            font.weight: Font.DemiBold
        }

        ItemDelegate {
            id: searchEntry
            objectName: "direct-conversation-info-search"
            Layout.fillWidth: true
            Layout.topMargin: 16
            implicitHeight: 48
            enabled: !page.model.removing
            text: qsTr("Pesquisar na conversa")
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
            contentItem: Label {
                text: searchEntry.text
                font: searchEntry.font
                leftPadding: 8
                verticalAlignment: Text.AlignVCenter
                color: searchEntry.enabled ? Theme.colors.onSurface : Theme.colors.outlineVariant
            }
            onClicked: page.model.search()
        }

        ItemDelegate {
            id: sharedEntry
            objectName: "direct-conversation-info-shared-content"
            Layout.fillWidth: true
            implicitHeight: 48
            visible: page.model.canBrowse
            enabled: !page.model.removing
            text: qsTr("Conteúdo partilhado")
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
            Accessible.name: sharedEntry.text
            // Chosen by a screen reader (or the keyboard user it serves) as by a click.
            Accessible.onPressAction: sharedEntry.clicked()
            contentItem: Label {
                text: sharedEntry.text
                font: sharedEntry.font
                leftPadding: 8
                verticalAlignment: Text.AlignVCenter
                color: sharedEntry.enabled ? Theme.colors.onSurface : Theme.colors.outlineVariant
            }
            onClicked: page.model.openSharedContent(false)
        }

        ItemDelegate {
            id: storageEntry
            objectName: "direct-conversation-info-storage"
            Layout.fillWidth: true
            implicitHeight: 48
            visible: page.model.canBrowse
            enabled: !page.model.removing
            text: qsTr("Liberar espaço")
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
            Accessible.name: storageEntry.text
            // Chosen by a screen reader (or the keyboard user it serves) as by a click.
            Accessible.onPressAction: storageEntry.clicked()
            contentItem: Label {
                text: storageEntry.text
                font: storageEntry.font
                leftPadding: 8
                verticalAlignment: Text.AlignVCenter
                color: storageEntry.enabled ? Theme.colors.onSurface : Theme.colors.outlineVariant
            }
            onClicked: page.model.openSharedContent(true)
        }

        ItemDelegate {
            id: removeEntry
            objectName: "direct-conversation-info-remove"
            Layout.fillWidth: true
            implicitHeight: 48
            visible: !page.model.retained
            enabled: page.model.canRemove
            text: qsTr("Apagar conversa")
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
            contentItem: Label {
                text: removeEntry.text
                font: removeEntry.font
                leftPadding: 8
                verticalAlignment: Text.AlignVCenter
                color: removeEntry.enabled ? Theme.colors.error : Theme.colors.outlineVariant
            }
            onClicked: page.model.remove()
        }

        Item {
            Layout.fillHeight: true
        }
    }

    DeleteDirectConversationsDialog {
        model: page.model.deleteDialog
    }
}
