import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The bar under the header with one pinned message at a time: a tap brings that message into
// view; the arrows step through the pinned messages when there is more than one.
Rectangle {
    id: pinnedBar
    objectName: "pinned-messages-bar"

    required property PinnedMessagesBarModel model

    visible: pinnedBar.model.shown
    color: Theme.colors.surfaceContainerHighest
    // Grows with the user's text size so the line is never cut.
    implicitHeight: Math.max(48, 20 * Theme.textScale + 28)

    component StepButton: ToolButton {
        id: step
        property string glyph
        property string tip
        implicitWidth: 36
        implicitHeight: 36
        Accessible.name: step.tip
        ToolTip.visible: step.hovered
        ToolTip.text: step.tip
        contentItem: Item {
            ChatHeaderGlyph {
                anchors.centerIn: parent
                kind: step.glyph
                size: 20
                color: step.enabled ? Theme.colors.onSurface : Theme.colors.outlineVariant
            }
        }
        background: Rectangle {
            radius: 18
            color: step.hovered && step.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
        }
    }

    ItemDelegate {
        objectName: "pinned-message-preview"
        anchors.fill: parent
        padding: 0
        leftPadding: 12
        rightPadding: 4
        background: Rectangle { color: "transparent" }
        onClicked: pinnedBar.model.activate()

        contentItem: RowLayout {
            spacing: 8

            ChatHeaderGlyph {
                kind: "pin"
                size: 18
                color: Theme.colors.primary
            }
            Label {
                objectName: "pinned-message-content"
                Layout.fillWidth: true
                text: pinnedBar.model.text
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
            StepButton {
                objectName: "pinned-message-previous"
                glyph: "up"
                tip: qsTr("Mensagem fixada anterior")
                enabled: pinnedBar.model.canStep
                onClicked: pinnedBar.model.previous()
            }
            Label {
                objectName: "pinned-message-position"
                text: pinnedBar.model.positionText
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
            }
            StepButton {
                objectName: "pinned-message-next"
                glyph: "down"
                tip: qsTr("Próxima mensagem fixada")
                enabled: pinnedBar.model.canStep
                onClicked: pinnedBar.model.next()
            }
        }
    }
}
