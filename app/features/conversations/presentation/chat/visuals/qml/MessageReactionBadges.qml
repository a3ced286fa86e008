import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate or an inline
// component: Qt 6.4's qmllint cannot tell that it is made in this file's context.
//
// The reactions under a message, one chip per emoji in the message's order: the emoji and how many
// reacted with it, filled when the signed-in user is among them. A tap hands the chip's emoji to
// the row, which decides what it does.
Flow {
    id: badges

    required property string identity
    // The rows' list of {emoji, count, mine} maps, in order.
    required property var reactions

    // The chips' width on one line, which the row offers at most.
    readonly property real lineWidth: {
        let total = leftPadding + rightPadding
        for (let i = 0; i < chips.count; ++i) {
            const chip = chips.itemAt(i)
            if (chip !== null)
                total += chip.implicitWidth + (i > 0 ? spacing : 0)
        }
        return total
    }

    signal activated(string emoji)

    spacing: 4
    leftPadding: 2
    rightPadding: 2

    Repeater {
        id: chips
        model: badges.reactions

        delegate: AbstractButton {
            id: chip

            required property var modelData
            readonly property string emoji: String(modelData.emoji)
            readonly property int count: Number(modelData.count)
            readonly property bool mine: Boolean(modelData.mine)

            objectName: "message-reaction-" + badges.identity + "-" + emoji // qmllint disable unqualified
            leftPadding: 8
            rightPadding: 8
            topPadding: 3
            bottomPadding: 3
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: Math.max(26, implicitContentHeight + topPadding + bottomPadding)
            focusPolicy: Qt.NoFocus
            Accessible.name: emoji + "\n" + count
            onClicked: badges.activated(emoji) // qmllint disable unqualified

            background: Rectangle {
                radius: 8
                color: chip.mine ? Theme.colors.primaryContainer : Theme.colors.surfaceContainerLow
                border.width: chip.mine ? 0 : 1
                border.color: Theme.colors.outlineVariant
            }
            contentItem: Row {
                    spacing: 4

                    ChatReactionGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        emoji: chip.emoji
                        size: 13
                    }
                    Label {
                        objectName: "message-reaction-count-" + badges.identity + "-" + chip.emoji // qmllint disable unqualified
                        anchors.verticalCenter: parent.verticalCenter
                        text: String(chip.count)
                        color: chip.mine ? Theme.colors.onPrimaryContainer : Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 12 * Theme.textScale
                        font.weight: Font.Medium
                        Accessible.ignored: true
                    }
            }
        }
    }
}
