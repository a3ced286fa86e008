import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// What an empty conversation shows in place of its messages; a group also invites the first
// message.
Flickable {
    id: empty

    property bool group: false

    objectName: "chat-empty-state"
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    Accessible.role: Accessible.StaticText
    Accessible.name: group ? qsTr("Nenhuma mensagem ainda. Envie a primeira mensagem para começar a conversa.")
                           : qsTr("Nenhuma mensagem ainda.")

    Column {
        id: column
        width: empty.width - 48
        x: 24
        y: Math.max(24, (empty.contentHeight - implicitHeight) / 2)
        spacing: 12

        ChatVisualGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
            kind: empty.group ? ChatVisualGlyph.Forum : ChatVisualGlyph.ChatBubble
            color: Theme.colors.primary
        }
        Label {
            objectName: "chat-empty-state-title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Nenhuma mensagem ainda")
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
        Label {
            objectName: "chat-empty-state-subtitle"
            visible: empty.group
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Envie a primeira mensagem para começar a conversa.")
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.ignored: true
        }
    }
}
