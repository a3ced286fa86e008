import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate or an inline
// component: Qt 6.4's qmllint cannot tell that it is made in this file's context.
//
// The emoji button's sheet: the chat's emoji in catalogue order under a title and a close button,
// rising from the bottom of the window. A tap on an emoji closes it with that emoji; any other way
// out gives none.
Popup {
    id: sheet

    signal chosen(string emoji)

    objectName: "chat-emoji-sheet"
    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(420, (parent ? parent.width : 420))
    height: Math.min(350, (parent ? parent.height : 350))
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0

    background: Rectangle {
        color: Theme.colors.surfaceContainerLow
        radius: 16
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    Column {
        anchors.fill: parent
        spacing: 0

        Item {
            width: parent.width
            height: 20
            Rectangle {
                objectName: "chat-emoji-sheet-handle"
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.colors.onSurfaceVariant
                opacity: 0.4
            }
        }
        Item {
            width: parent.width
            height: 44
            Label {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "Emojis"
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
            }
            ToolButton {
                id: closeButton
                objectName: "chat-emoji-sheet-close"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Fechar")
                Accessible.name: qsTr("Fechar")
                onClicked: sheet.close()
                background: Rectangle {
                    radius: width / 2
                    color: Theme.colors.onSurface
                    opacity: closeButton.down ? 0.12 : closeButton.hovered ? 0.08 : 0
                }
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.Close
                    size: 20
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }
        GridView {
            id: grid
            objectName: "chat-emoji-grid"
            width: parent.width - 16
            x: 8
            height: sheet.height - 20 - 44 - 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: ChatEmoji.catalogue
            // As many columns as fit with cells at most 60 wide.
            readonly property int columns: Math.max(1, Math.ceil(width / 60))
            cellWidth: width / columns
            cellHeight: 48

            delegate: ToolButton {
                id: cell

                required property string emoji
                required property string name

                objectName: "chat-emoji-" + emoji
                width: grid.cellWidth // qmllint disable unqualified
                height: grid.cellHeight // qmllint disable unqualified
                ToolTip.visible: hovered
                ToolTip.text: qsTr(name)
                Accessible.name: qsTr(name)
                onClicked: {
                    sheet.close() // qmllint disable unqualified
                    sheet.chosen(emoji)
                }
                background: Rectangle {
                    radius: 8
                    color: Theme.colors.onSurface
                    opacity: cell.down ? 0.12 : cell.hovered ? 0.08 : 0
                }
                contentItem: ChatReactionGlyph {
                    emoji: cell.emoji
                    size: 24
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
