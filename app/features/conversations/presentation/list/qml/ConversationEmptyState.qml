import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// What the list shows when no row is left: a centred column that scrolls when the pane is short.
// Its buttons only signal; the page carries out the action they name. A button without an
// action is shown disabled.
Flickable {
    id: view

    property string title: ""
    property string message: ""
    property string primaryLabel: ""
    // "compose", "search-off", "forum" or "filter-off".
    property string primaryIcon: ""
    property bool primaryEnabled: true
    // No secondary button while its label is empty.
    property string secondaryLabel: ""
    property string secondaryIcon: ""
    property bool secondaryEnabled: true

    signal primaryTriggered()
    signal secondaryTriggered()

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    interactive: contentHeight > height

    Column {
        id: column
        objectName: "conversation-empty-state"
        width: Math.max(0, view.width - 48)
        x: 24
        y: Math.max(24, (view.height - implicitHeight) / 2)
        spacing: 0
        Accessible.role: Accessible.StaticText
        Accessible.name: view.title + ". " + view.message

        // Shown while there is room: on a wide screen, or while the text scale stays moderate.
        TrivaloIcon {
            objectName: "conversation-empty-icon"
            visible: (view.Window.window ? view.Window.window.width >= 600 : true) || 16 * Theme.textScale < 32
            anchors.horizontalCenter: parent.horizontalCenter
            kind: TrivaloIcon.Conversations
            size: 56
            color: Theme.colors.primary
        }
        Item {
            width: 1
            height: 16
            visible: view.Window.window ? view.Window.window.width >= 600 || 16 * Theme.textScale < 32 : true
        }
        Label {
            objectName: "conversation-empty-title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.title
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22 * Theme.textScale
        }
        Item { width: 1; height: 8 }
        Label {
            objectName: "conversation-empty-message"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.message
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
        }
        Item { width: 1; height: 20 }
        Flow {
            id: buttons
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, primary.implicitWidth + (secondary.visible ? secondary.implicitWidth + 12 : 0))
            spacing: 12

            Button {
                id: primary
                objectName: "empty-primary-action"
                enabled: view.primaryEnabled
                text: view.primaryLabel
                onClicked: view.primaryTriggered()
                contentItem: Row {
                    spacing: 8
                    ConversationEmptyIcon {
                        name: view.primaryIcon
                        enabled: primary.enabled
                        tint: Theme.colors.onPrimary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: primary.text
                        color: primary.enabled ? Theme.colors.onPrimary : Theme.colors.outline
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: 20
                    color: primary.enabled ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
                }
            }
            Button {
                id: secondary
                objectName: "empty-secondary-action"
                visible: view.secondaryLabel !== ""
                enabled: view.secondaryEnabled
                text: view.secondaryLabel
                onClicked: view.secondaryTriggered()
                contentItem: Row {
                    spacing: 8
                    ConversationEmptyIcon {
                        name: view.secondaryIcon === "" ? "group-add" : view.secondaryIcon
                        enabled: secondary.enabled
                        tint: Theme.colors.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: secondary.text
                        color: secondary.enabled ? Theme.colors.primary : Theme.colors.outline
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Medium
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: 20
                    color: "transparent"
                    border.width: 1
                    border.color: secondary.enabled ? Theme.colors.outline : Theme.colors.outlineVariant
                }
            }
        }
    }
}
