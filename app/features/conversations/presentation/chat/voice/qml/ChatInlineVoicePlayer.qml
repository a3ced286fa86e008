import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The inline player of a voice note's bubble: the sender's avatar, the play or pause button, the
// progress of the note and its length (its position while it is the current one). The chat's
// playback decides what plays; the player only shows it and reports taps.
Row {
    id: player

    property ChatVoicePlayback playback: null
    property string attachmentId: ""
    property int durationMs: 0
    property color textColor: Theme.colors.onSurface
    property color mutedColor: Theme.colors.onSurfaceVariant
    property string senderKey: ""
    property string senderName: ""
    property string senderAvatarUrl: ""
    property int senderRevision: 0

    signal toggled(string attachmentId)

    readonly property bool current: player.playback !== null && player.attachmentId !== ""
                                    && player.playback.currentAttachmentId === player.attachmentId
    readonly property bool playing: player.current && player.playback.playing
    readonly property real progress: player.current && player.durationMs > 0
                                     ? Math.max(0, Math.min(1, player.playback.positionMs / player.durationMs)) : 0

    function clockText(ms) {
        const seconds = Math.floor(Math.max(0, ms) / 1000)
        const rest = seconds % 60
        return Math.floor(seconds / 60) + ":" + (rest < 10 ? "0" : "") + rest
    }

    objectName: "voice-player-" + player.attachmentId
    spacing: 8

    GroupMemberAvatar {
        objectName: player.senderKey
        visible: player.senderKey !== ""
        anchors.verticalCenter: parent.verticalCenter
        name: player.senderName
        avatarUrl: player.senderAvatarUrl
        revision: player.senderRevision
        radius: 17
    }

    Rectangle {
        id: button
        objectName: "voice-play-" + player.attachmentId
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        radius: 18
        color: Theme.colors.primary
        opacity: player.playback !== null ? 1 : 0.5
        Accessible.role: Accessible.Button
        Accessible.name: player.playing ? qsTr("Pausar mensagem de voz") : qsTr("Reproduzir mensagem de voz")
        Accessible.onPressAction: player.toggled(player.attachmentId)

        ChatVoiceGlyph {
            anchors.centerIn: parent
            width: 20
            height: 20
            kind: player.playing ? ChatVoiceGlyph.Pause : ChatVoiceGlyph.Play
            color: Theme.colors.onPrimary
        }
        MouseArea {
            anchors.fill: parent
            enabled: player.playback !== null
            cursorShape: Qt.PointingHandCursor
            onClicked: player.toggled(player.attachmentId)
        }
    }

    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Rectangle {
            objectName: "voice-progress-" + player.attachmentId
            width: 132
            height: 4
            radius: 2
            color: Qt.rgba(player.textColor.r, player.textColor.g, player.textColor.b, 0.18)
            Rectangle {
                width: parent.width * player.progress
                height: parent.height
                radius: 2
                color: Theme.colors.primary
            }
        }
        Label {
            objectName: "voice-time-" + player.attachmentId
            text: player.clockText(player.current ? player.playback.positionMs : player.durationMs)
            color: player.mutedColor
            font.family: Theme.fontFamily
            font.pixelSize: 11 * Theme.textScale
            font.weight: Font.Medium
        }
    }
}
