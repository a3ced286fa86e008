import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// The conversation a contact link opens: the app bar with a progress indicator or the failure
// while it opens, then the chat screen the model gives (its header menu holds the contact's
// entry). Layout and bindings only: `model` does every step.
Control {
    id: page
    objectName: "linked-chat-page"
    required property ContactLinkHost host
    required property LinkedChatModel model

    background: Rectangle { color: Theme.colors.surface }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: page.model.face !== "hidden" && page.model.face !== "open"

        ContactAppBar {
            objectName: "linked-chat-bar"
            Layout.fillWidth: true
            title: qsTr("Conversa")
            onBack: page.host.back()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "linked-chat-progress"
                anchors.centerIn: parent
                visible: page.model.face === "opening"
                running: visible
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.max(1, parent.width - 48)
                visible: page.model.face === "unavailable" || page.model.face === "failed"
                spacing: 12
                Label {
                    objectName: "linked-chat-error"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: page.model.face === "unavailable" ? qsTr("Link de contato indisponível.")
                                                            : qsTr("Não foi possível abrir a conversa.")
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16 * Theme.textScale
                }
                ContactActionButton {
                    objectName: "linked-chat-retry"
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.model.face === "failed"
                    tone: "text"
                    iconKind: TrivaloIcon.Refresh
                    text: qsTr("Tentar novamente")
                    onClicked: page.model.retry()
                }
            }
        }
    }

    // The chat, made again whenever the model gives another one. Made with its model in hand: a
    // Loader would size the page before giving it the model.
    Item {
        id: chatArea
        objectName: "linked-chat-screen"
        anchors.fill: parent
        visible: page.model.face === "open"
        property Item shown: null

        function follow() {
            if (chatArea.shown !== null) {
                chatArea.shown.destroy()
                chatArea.shown = null
            }
            if (page.model.chat === null)
                return
            const component = Qt.createComponent(page.model.chatComponent)
            chatArea.shown = component.createObject(chatArea, { model: page.model.chat })
            if (chatArea.shown === null)
                console.warn("linked chat: the chat page could not be made:", component.errorString())
            else
                chatArea.shown.anchors.fill = chatArea
        }
        Component.onCompleted: follow()
        Connections {
            target: page.model
            function onChatChanged() { chatArea.follow() }
        }
    }
}
