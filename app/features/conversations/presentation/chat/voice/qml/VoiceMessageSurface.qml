import QtQuick
import Trivalo.Core
import Trivalo.Conversations

// A voice note's bubble: the sender's round avatar beside an outlined bubble whose small tail
// points to it, with the player inside. Own notes stand at the end edge (bubble, avatar), others at
// the start edge (avatar, bubble). `content` is the player row; it gets 5 px horizontal and 2 px
// vertical padding, and 6 px more on the tail side.
Item {
    id: surface

    property bool mine: false
    // The message is selected or highlighted.
    property bool emphasised: false
    // The painted bubble's objectName.
    property string bubbleKey: ""
    // The sender's avatar.
    property string avatarKey: ""
    property string avatarName: ""
    property string avatarUrl: ""
    property int avatarRevision: 0
    default property Item content: null

    readonly property real rowMaximumWidth: VoiceNoteLayout.rowMaximumWidth(surface.width, Theme.textScale)
    // What the content may take in width.
    readonly property real contentMaximumWidth: Math.max(0, surface.rowMaximumWidth - disc.width - 4 - 7 - 10)

    implicitWidth: row.width + 16
    implicitHeight: row.height + 10

    onContentChanged: {
        if (surface.content !== null) {
            surface.content.parent = holder
            surface.content.anchors.fill = holder
        }
    }

    Row {
        id: row
        anchors.left: surface.mine ? undefined : parent.left
        anchors.right: surface.mine ? parent.right : undefined
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        y: 5
        spacing: 4
        // Own notes put the avatar last.
        layoutDirection: surface.mine ? Qt.RightToLeft : Qt.LeftToRight

        Item {
            id: disc
            width: 38
            height: 38
            anchors.bottom: parent.bottom

            Rectangle {
                anchors.fill: parent
                radius: 19
                color: "transparent"
                border.width: 1.4
                border.color: Theme.colors.primary
            }
            GroupMemberAvatar {
                objectName: surface.avatarKey
                anchors.centerIn: parent
                name: surface.avatarName
                avatarUrl: surface.avatarUrl
                revision: surface.avatarRevision
                radius: 17.6
            }
            // Own notes: the microphone badge over the bottom corner on the end side.
            Rectangle {
                visible: surface.mine
                objectName: surface.mine ? "voice-own-badge-" + surface.bubbleKey : ""
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: -1
                anchors.bottomMargin: -1
                width: 16
                height: 16
                radius: 8
                color: Theme.colors.surface
                border.width: 1
                border.color: Theme.colors.primary
                ChatVoiceGlyph {
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    kind: ChatVoiceGlyph.Microphone
                    color: Theme.colors.primary
                }
            }
        }

        Item {
            id: bubble
            objectName: surface.bubbleKey
            width: Math.min(surface.contentMaximumWidth, surface.content ? surface.content.implicitWidth : 0) + 10 + 7
            height: (surface.content ? surface.content.implicitHeight : 0) + 4

            VoiceShell {
                id: shell
                anchors.fill: parent
                mine: surface.mine
                emphasised: surface.emphasised
                rightToLeft: bubble.LayoutMirroring.enabled
            }
            Item {
                id: holder
                // 5 px of padding, 6 more on the tail side and 1 on the other.
                x: shell.tailLeft ? 11 : 6
                y: 2
                width: bubble.width - 17
                height: bubble.height - 4
            }
        }
    }
}
