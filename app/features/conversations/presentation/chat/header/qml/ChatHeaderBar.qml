import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Calls
import Trivalo.Core
import Trivalo.Conversations

// The chat page's top bar in its three modes: the title block with the call, search and menu
// buttons; the selection's count and actions; the search field and its close button. `model`
// decides what shows and what is enabled; every control only asks the model. On a narrow window
// (or a large text size) the actions leave the bar for a row of their own under the title.
Rectangle {
    id: bar
    objectName: "chat-header-bar"

    required property ChatHeaderModel model
    readonly property bool normal: bar.model.mode === ChatHeaderModel.Normal
    readonly property bool selecting: bar.model.mode === ChatHeaderModel.Selecting
    readonly property bool searching: bar.model.mode === ChatHeaderModel.Searching
    readonly property bool actionsBelow: bar.model.compact

    color: Theme.chat.surface // qmllint disable
    implicitHeight: bar.model.toolbarHeight + (bar.actionsBelow ? 48 : 0)
    onWidthChanged: bar.model.setLayoutMetrics(bar.width, Theme.textScale)
    Component.onCompleted: bar.model.setLayoutMetrics(bar.width, Theme.textScale)
    Connections {
        target: Theme
        function onTextScaleChanged() { bar.model.setLayoutMetrics(bar.width, Theme.textScale) }
    }

    component HeaderButton: ToolButton {
        id: button
        property string glyph: ""
        property int iconKind: -1
        property string tip: ""
        implicitWidth: 40
        implicitHeight: 40
        display: AbstractButton.IconOnly
        Accessible.name: button.tip
        ToolTip.visible: button.hovered && button.tip !== ""
        ToolTip.text: button.tip
        contentItem: Item {
            TrivaloIcon {
                anchors.centerIn: parent
                visible: button.iconKind >= 0
                kind: Math.max(button.iconKind, 0)
                size: 24
                color: button.enabled ? Theme.colors.onSurface : Theme.colors.outlineVariant
            }
            ChatHeaderGlyph {
                anchors.centerIn: parent
                visible: button.glyph !== ""
                kind: button.glyph
                size: 22
                color: button.enabled ? Theme.colors.onSurface : Theme.colors.outlineVariant
            }
        }
        background: Rectangle {
            radius: 20
            color: button.hovered && button.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
        }
    }

    RowLayout {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: bar.model.toolbarHeight
        anchors.leftMargin: bar.model.backVisible ? 0 : 12
        anchors.rightMargin: 8
        spacing: 4

        HeaderButton {
            objectName: "chat-back-button"
            Layout.preferredWidth: 48
            visible: bar.model.backVisible
            iconKind: TrivaloIcon.ArrowBack
            tip: qsTr("Voltar")
            onClicked: bar.model.back()
        }

        ChatHeaderTitle {
            Layout.fillWidth: true
            visible: bar.normal
            model: bar.model
        }

        Label {
            objectName: "chat-selection-title"
            Layout.fillWidth: true
            visible: bar.selecting
            text: bar.model.selectionTitle
            elide: Text.ElideRight
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.DemiBold
        }

        TextField {
            id: searchField
            objectName: "in-chat-search-input"
            Layout.fillWidth: true
            visible: bar.searching
            text: bar.model.searchQuery
            placeholderText: qsTr("Pesquisar")
            color: Theme.colors.onSurface
            placeholderTextColor: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            background: Rectangle {
                radius: 20
                color: Theme.fieldFill
            }
            onTextEdited: bar.model.editSearch(searchField.text)
            onAccepted: bar.model.submitSearch()
            onVisibleChanged: if (visible) searchField.forceActiveFocus()
        }

        Loader {
            active: !bar.actionsBelow
            visible: active
            sourceComponent: actions
        }
    }

    Loader {
        anchors.top: top.bottom
        anchors.right: parent.right
        anchors.rightMargin: 8
        height: 48
        active: bar.actionsBelow
        visible: active
        sourceComponent: actions
    }

    Component {
        id: actions

        RowLayout {
            spacing: 2

            DirectCallStartActions {
                visible: bar.model.callButtonsVisible // qmllint disable unqualified
                callsEnabled: bar.model.callButtonsEnabled // qmllint disable unqualified
                onVideoCallRequested: bar.model.startVideoCall() // qmllint disable unqualified
                onVoiceCallRequested: bar.model.startVoiceCall() // qmllint disable unqualified
            }
            HeaderButton {
                objectName: "chat-search-button"
                visible: bar.model.searchButtonVisible // qmllint disable unqualified
                iconKind: TrivaloIcon.Search
                tip: qsTr("Pesquisar na conversa")
                onClicked: bar.model.openSearch() // qmllint disable unqualified
            }
            Label {
                objectName: "chat-selection-count"
                visible: bar.selecting // qmllint disable unqualified
                text: bar.model.selectionCountText // qmllint disable unqualified
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                rightPadding: 4
            }
            HeaderButton {
                objectName: "confirm-forward-selection"
                visible: bar.selecting // qmllint disable unqualified
                enabled: bar.model.selectionActionsEnabled // qmllint disable unqualified
                glyph: "forward"
                tip: qsTr("Encaminhar")
                onClicked: bar.model.forwardSelection() // qmllint disable unqualified
            }
            HeaderButton {
                objectName: "copy-selected-messages"
                visible: bar.selecting // qmllint disable unqualified
                enabled: bar.model.selectionActionsEnabled // qmllint disable unqualified
                glyph: "copy"
                tip: qsTr("Copiar")
                onClicked: bar.model.copySelection() // qmllint disable unqualified
            }
            HeaderButton {
                objectName: "cancel-message-selection"
                visible: bar.selecting // qmllint disable unqualified
                iconKind: TrivaloIcon.Close
                tip: qsTr("Cancelar seleção")
                onClicked: bar.model.cancelSelection() // qmllint disable unqualified
            }
            HeaderButton {
                objectName: "close-search"
                visible: bar.searching // qmllint disable unqualified
                iconKind: TrivaloIcon.Close
                tip: qsTr("Fechar pesquisa")
                onClicked: bar.model.closeSearch() // qmllint disable unqualified
            }
            HeaderButton {
                objectName: "chat-more-options"
                visible: bar.normal // qmllint disable unqualified
                iconKind: TrivaloIcon.More
                tip: qsTr("Mais opções da conversa")
                onClicked: bar.model.openMenu() // qmllint disable unqualified
            }
        }
    }
}
