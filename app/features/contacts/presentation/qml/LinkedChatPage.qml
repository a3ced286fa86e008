import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Contacts

// The conversation a contact link opens. Until the chat screen exists, the open conversation is a
// stand-in naming it and its peer, with the add-to-contacts action or the saved mark. Layout and
// bindings only: `model` does every step.
Control {
    id: page
    objectName: "linked-chat-page"
    required property ContactLinkHost host
    required property LinkedChatModel model

    background: Rectangle { color: Theme.colors.surface }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: page.model.face !== "hidden"

        ContactAppBar {
            objectName: "linked-chat-bar"
            Layout.fillWidth: true
            title: page.model.face === "open" ? page.model.conversationTitle : qsTr("Conversa")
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

            ColumnLayout {
                objectName: "linked-chat-open"
                anchors.centerIn: parent
                width: Math.max(1, Math.min(parent.width - 48, 420))
                visible: page.model.face === "open"
                spacing: 12
                AuthenticatedAvatar {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 72
                    Layout.preferredHeight: 72
                    radius: 36
                    avatarUrl: page.model.peerAvatarUrl
                }
                Label {
                    objectName: "linked-chat-peer"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: page.model.peerName
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 18 * Theme.textScale
                    font.weight: Font.DemiBold
                }
                ContactActionButton {
                    objectName: "linked-chat-add-contact"
                    Layout.alignment: Qt.AlignHCenter
                    visible: !page.model.saved
                    enabled: page.model.canAdd
                    iconKind: TrivaloIcon.PersonAdd
                    text: qsTr("Adicionar aos contatos")
                    onClicked: page.model.add()
                }
                Label {
                    objectName: "linked-chat-saved"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    visible: page.model.saved
                    text: qsTr("Contato salvo")
                    color: Theme.colors.primary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                }
            }
        }
    }
}
