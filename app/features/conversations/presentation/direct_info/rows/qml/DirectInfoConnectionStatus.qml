import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// Why the connection with this person is not available: paused by the user, or unavailable.
Rectangle {
    id: status
    objectName: "direct-info-connection-status"

    property bool pausedByCurrentUser: false
    readonly property string title: status.pausedByCurrentUser ? qsTr("Conexão pausada") : qsTr("Conexão indisponível")
    readonly property string message: status.pausedByCurrentUser ? qsTr("Você pausou esta conexão.")
                                                                  : qsTr("Esta conexão não está disponível no momento.")

    implicitWidth: 320
    implicitHeight: Math.max(56, texts.implicitHeight + 24)
    radius: Theme.cornerRadius
    color: Theme.colors.surfaceContainerLow
    border.width: Theme.usesRoundedStyle ? 0 : 1
    border.color: Theme.colors.outlineVariant

    Accessible.role: Accessible.StaticText
    Accessible.name: status.title + ". " + status.message

    InfoGlyph {
        id: icon
        objectName: "direct-info-connection-status-glyph"
        x: 16
        width: 24
        height: 24
        anchors.verticalCenter: parent.verticalCenter
        kind: status.pausedByCurrentUser ? InfoGlyph.LinkOff : InfoGlyph.Info
        color: Theme.colors.onSurfaceVariant
    }
    Column {
        id: texts
        anchors.left: icon.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: status.title
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: status.message
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
            Accessible.ignored: true
        }
    }
}
