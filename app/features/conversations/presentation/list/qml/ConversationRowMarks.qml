import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// Pinned, muted and favourite marks, then the unread badge with the count written in full.
Row {
    id: marks

    property conversationRowView row
    property color tint: Theme.colors.onSurfaceVariant

    spacing: 4

    ConversationGlyph {
        objectName: "conversation-pinned-" + marks.row.conversationId
        visible: marks.row.showsPinned
        kind: ConversationGlyph.Pin
        width: 13
        height: 13
        color: marks.tint
        anchors.verticalCenter: parent.verticalCenter
    }
    ConversationGlyph {
        objectName: "conversation-muted-" + marks.row.conversationId
        visible: marks.row.showsMuted
        kind: ConversationGlyph.Muted
        width: 13
        height: 13
        color: marks.tint
        anchors.verticalCenter: parent.verticalCenter
    }
    ConversationGlyph {
        objectName: "conversation-favorite-" + marks.row.conversationId
        visible: marks.row.showsFavorite
        kind: ConversationGlyph.Star
        width: 13
        height: 13
        color: marks.tint
        anchors.verticalCenter: parent.verticalCenter
    }
    Rectangle {
        objectName: "conversation-unread-badge-" + marks.row.conversationId
        visible: marks.row.unreadBadge !== ""
        width: Math.max(24, count.implicitWidth + 12)
        height: 24
        radius: 20
        color: Theme.colors.primary
        anchors.verticalCenter: parent.verticalCenter
        Label {
            id: count
            anchors.centerIn: parent
            text: marks.row.unreadBadge
            color: Theme.colors.onPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            font.weight: Font.DemiBold
        }
    }
}
