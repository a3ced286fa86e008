import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// The tile that opens the assistant from the list: its portrait, its name and what it is, on the
// page's background; tinted while the assistant is open beside the list.
ItemDelegate {
    id: tile
    objectName: "conversation-assistant-shortcut"
    required property ConversationListPageModel model

    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true
    Accessible.name: tile.model.assistantName
    onClicked: tile.model.openAssistant()

    background: Rectangle {
        color: Theme.usesRoundedStyle ? Theme.colors.scaffoldBackground : Theme.colors.surface
        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
        Rectangle {
            anchors.fill: parent
            color: Theme.colors.primaryContainer
            opacity: tile.model.assistantSelected ? 0.48 : (tile.down ? 0.24 : (tile.hovered ? 0.12 : 0))
            Behavior on opacity { NumberAnimation { duration: Theme.animationDuration } }
        }
    }

    contentItem: RowLayout {
        spacing: 16
        // The assistant's round portrait: the first letter of its name on its tile.
        Rectangle {
            objectName: "conversation-assistant-portrait"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 22
            color: Theme.colors.primary
            Accessible.ignored: true
            Text {
                anchors.centerIn: parent
                text: tile.model.assistantName.length > 0 ? tile.model.assistantName.charAt(0).toUpperCase() : ""
                color: Theme.colors.onPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.bold: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.model.assistantName
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                text: tile.model.assistantSubtitle
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }
        }
        ConversationGlyph {
            kind: ConversationGlyph.ChevronRight
            implicitWidth: 20
            implicitHeight: 20
            color: Theme.colors.onSurfaceVariant
        }
    }
}
