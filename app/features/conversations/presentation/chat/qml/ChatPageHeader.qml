import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The chat's header bar: the back action when the chat has a close action, the title by mode
// and the mode's actions.
Rectangle {
    id: header
    objectName: "chat-header"
    required property ChatPageModel model

    implicitHeight: row.implicitHeight + 16
    color: Theme.colors.surface

    readonly property bool selecting: header.model.headerMode === ChatPageModel.Selecting
    readonly property bool searching: header.model.headerMode === ChatPageModel.Searching

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4

        ToolButton {
            objectName: "live-chat-back-button"
            visible: header.model.showBackButton
            text: "\u2190"
            onClicked: header.model.close()
        }

        Label {
            objectName: "chat-header-title"
            Layout.fillWidth: true
            visible: !header.searching
            text: header.model.title
            elide: Text.ElideRight
            color: Theme.colors.onSurface
            font.bold: true
        }

        TextField {
            objectName: "in-chat-search-input"
            Layout.fillWidth: true
            visible: header.searching
            placeholderText: qsTr("Pesquisar")
        }

        // Selection mode.
        Label {
            visible: header.selecting
            text: header.model.selectionActionText
            color: Theme.colors.onSurfaceVariant
        }
        ToolButton {
            objectName: "confirm-forward-selection"
            visible: header.selecting
            enabled: header.model.selectionActionsEnabled
            text: "\u21AA"
            ToolTip.text: qsTr("Encaminhar")
            ToolTip.visible: hovered
        }
        ToolButton {
            objectName: "copy-selected-messages"
            visible: header.selecting
            enabled: header.model.selectionActionsEnabled
            text: "\u2398"
            ToolTip.text: qsTr("Copiar")
            ToolTip.visible: hovered
        }
        ToolButton {
            objectName: "cancel-message-selection"
            visible: header.selecting
            text: "\u2715"
            ToolTip.text: qsTr("Cancelar seleção")
            ToolTip.visible: hovered
        }

        // Search mode.
        ToolButton {
            objectName: "close-search"
            visible: header.searching
            text: "\u2715"
            ToolTip.text: qsTr("Fechar pesquisa")
            ToolTip.visible: hovered
            onClicked: header.model.closeSearch()
        }

        // Normal mode.
        ToolButton {
            objectName: "start-video-call"
            visible: header.model.showCallButtons
            enabled: header.model.callButtonsEnabled
            text: "\u25B6"
            ToolTip.text: qsTr("Iniciar chamada de vídeo")
            ToolTip.visible: hovered
            onClicked: header.model.startVideoCall()
        }
        ToolButton {
            objectName: "start-voice-call"
            visible: header.model.showCallButtons
            enabled: header.model.callButtonsEnabled
            text: "\u260E"
            ToolTip.text: qsTr("Iniciar chamada de voz")
            ToolTip.visible: hovered
            onClicked: header.model.startVoiceCall()
        }
        ToolButton {
            objectName: "chat-search-button"
            visible: !header.selecting && !header.searching && header.model.showSearchButton
            text: "\u2315"
            ToolTip.text: qsTr("Pesquisar na conversa")
            ToolTip.visible: hovered
            onClicked: header.model.openSearch()
        }
        ToolButton {
            objectName: "chat-more-options"
            visible: !header.selecting && !header.searching
            text: "\u22EE"
            ToolTip.text: qsTr("Mais opções da conversa")
            ToolTip.visible: hovered
        }
    }
}
