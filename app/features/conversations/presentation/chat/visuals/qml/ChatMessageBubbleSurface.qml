import QtQuick
import Trivalo.Conversations

// One message's bubble across the row: aligned to the sender's side with its outer spacing,
// as wide as its content up to the width limit, at least 48 × 48. `content` is the message's
// ChatBubbleContentPadding; it is laid out at the bubble's width.
Item {
    id: surface

    required property string identity
    property bool own: false
    property bool continuation: false
    property bool statusReply: false
    property bool highlighted: false
    default property Item content: null
    // What the content may take in width, inside the bubble and the status reply's inset.
    readonly property real contentMaximumWidth: look.maximumWidth - statusInset
    // What the content takes in the smallest bubble.
    readonly property real contentMinimumWidth: look.minimumSize - statusInset
    readonly property color textColor: look.textColor
    readonly property color mutedColor: look.mutedColor
    readonly property real statusInset: statusReply ? 7 : 0

    implicitHeight: bubble.height + 2 * look.verticalMargin
    // From the content, not from the bubble: the bubble's limit follows this item's width, which
    // follows the implicit width until the row sets it.
    implicitWidth: (content ? content.implicitWidth : 0) + statusInset + 2 * look.sideMargin

    onContentChanged: {
        if (content !== null) {
            content.parent = inner
            content.anchors.fill = inner
        }
    }

    Item {
        id: bubble
        objectName: "message-bubble-" + surface.identity
        x: surface.own ? surface.width - look.sideMargin - width : look.sideMargin
        y: look.verticalMargin
        width: Math.max(look.minimumSize,
                        Math.min(look.maximumWidth,
                                 (surface.content ? surface.content.implicitWidth : 0) + surface.statusInset))
        height: Math.max(look.minimumSize, surface.content ? surface.content.implicitHeight : 0)

        ChatBubbleBackground {
            id: look
            anchors.fill: parent
            anchors.margins: -reach
            own: surface.own
            continuation: surface.continuation
            statusReply: surface.statusReply
            highlighted: surface.highlighted
            availableWidth: surface.width
        }
        Rectangle {
            objectName: "message-status-reply-bar-" + surface.identity
            visible: surface.statusReply
            x: 5
            y: 8
            width: 3
            height: parent.height - 16
            radius: 4
            color: look.barColor
        }
        Item {
            id: inner
            x: surface.statusInset
            width: parent.width - surface.statusInset
            height: parent.height
        }
    }
}
