import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// One conversation of the list. It keeps no state: it shows its model entry and signals what the
// user did. Menus are made only when opened, so a long list costs one light item per row.
Item {
    id: tile
    objectName: "conversation-tile-" + tile.row.conversationId

    property conversationRowView row

    signal tapped(string conversationId)
    signal longPressed(string conversationId)
    signal selectionToggled(string conversationId)
    signal actionChosen(string conversationId, string value)
    signal folderToggled(string conversationId, string folderId)

    // The list hands a row that scrolled out to another conversation: a menu still open would
    // then act on that one.
    function closeMenus() {
        actionsMenu.active = false
        foldersMenu.active = false
    }

    readonly property bool rounded: Theme.usesRoundedStyle
    readonly property bool panorama: Theme.usesPanoramaLayout
    readonly property real minimumHeight: tile.panorama ? 64 : tile.rounded ? 72 : 76
    readonly property color contentColor: tile.row.selected ? Theme.colors.onPrimaryContainer : Theme.colors.onSurface
    readonly property color secondaryColor: tile.row.selected ? Theme.colors.onPrimaryContainer
                                                              : Theme.colors.onSurfaceVariant

    implicitWidth: 320
    implicitHeight: Math.max(tile.minimumHeight, texts.implicitHeight + 16) + 2
    Accessible.role: Accessible.ListItem
    Accessible.name: tile.row.displayName
    // What a click does, for a screen reader or the keyboard user it serves.
    Accessible.onPressAction: tile.tapped(tile.row.conversationId)

    Rectangle {
        id: shape
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 1
        anchors.bottomMargin: 1
        radius: tile.rounded ? 10 : 12
        color: tile.row.selected ? Theme.colors.primaryContainer
                                 : pointer.pressed ? Theme.colors.surfaceContainerHighest : "transparent"
        border.width: tile.panorama ? 1 : 0
        border.color: Qt.rgba(Theme.colors.outlineVariant.r, Theme.colors.outlineVariant.g,
                              Theme.colors.outlineVariant.b, 0.35)

        MouseArea {
            id: pointer
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onClicked: tile.tapped(tile.row.conversationId)
            onPressAndHold: if (tile.row.longPressAction !== "") tile.longPressed(tile.row.conversationId)
        }

        // The active conversation's mark; it takes no pointer input.
        Rectangle {
            objectName: "conversation-active-bar-" + tile.row.conversationId
            visible: tile.row.active
            width: 3
            height: 26
            radius: 3
            color: Theme.colors.primary
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
        }

        Item {
            id: leading
            width: tile.rounded ? 48 : 45
            height: width
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter

            CheckBox {
                objectName: "conversation-selected-" + tile.row.conversationId
                visible: tile.row.selectionMode
                anchors.centerIn: parent
                // The selection is the page's: a click asks for the change, the model shows it.
                checkable: false
                checked: tile.row.checked
                Accessible.name: tile.row.displayName
                onClicked: tile.selectionToggled(tile.row.conversationId)
            }

            ConversationRowAvatar {
                visible: !tile.row.selectionMode
                width: leading.width
                height: leading.height
                row: tile.row
            }
        }

        Column {
            id: texts
            anchors.left: leading.right
            anchors.leftMargin: 12
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Label {
                objectName: "conversation-title-" + tile.row.conversationId
                width: parent.width
                text: tile.row.displayName
                maximumLineCount: 1
                elide: Text.ElideRight
                color: tile.contentColor
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "conversation-presence-" + tile.row.conversationId
                visible: tile.row.presenceKind === "online"
                width: parent.width
                text: tile.row.presenceText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: tile.secondaryColor
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
            }
            Loader {
                width: parent.width
                active: tile.row.presenceKind === "last-seen"
                visible: active
                sourceComponent: LastSeenText {
                    objectName: "conversation-presence-" + tile.row.conversationId // qmllint disable unqualified
                    lastSeenAt: tile.row.lastSeenAt // qmllint disable unqualified
                    color: tile.secondaryColor // qmllint disable unqualified
                    font.pixelSize: 12 * Theme.textScale
                    maximumLineCount: 1
                }
            }
            Item {
                width: parent.width
                height: line.implicitHeight
                ConversationGlyph {
                    id: callGlyph
                    visible: tile.row.lineKind === "call"
                    kind: tile.row.callVideo ? ConversationGlyph.Video : ConversationGlyph.Call
                    width: 16
                    height: 16
                    color: Theme.colors.primary
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    id: line
                    objectName: tile.row.lineKind === "draft" ? "conversation-draft-" + tile.row.conversationId
                              : tile.row.lineKind === "group" ? "group-label-" + tile.row.conversationId
                              : tile.row.lineKind === "call" ? "conversation-call-" + tile.row.conversationId
                              : "conversation-preview-" + tile.row.conversationId
                    anchors.left: callGlyph.visible ? callGlyph.right : parent.left
                    anchors.leftMargin: callGlyph.visible ? 4 : 0
                    anchors.right: parent.right
                    text: tile.row.lineText
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: tile.row.lineKind === "draft" ? Theme.colors.error
                         : tile.row.lineKind === "call" ? Theme.colors.primary : tile.secondaryColor
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                    font.weight: tile.row.lineKind === "call" ? Font.DemiBold : Font.Normal
                }
            }
        }

        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            // At most 74 wide: scaled down rather than clipped.
            Item {
                width: Math.min(74, stamp.implicitWidth)
                height: stamp.implicitHeight * stamp.scale
                anchors.verticalCenter: parent.verticalCenter
                Column {
                    id: stamp
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    transformOrigin: Item.Right
                    scale: implicitWidth > 74 ? 74 / implicitWidth : 1
                    spacing: 6
                    Label {
                        objectName: "conversation-time-" + tile.row.conversationId
                        anchors.right: parent.right
                        text: tile.row.timeLabel
                        maximumLineCount: 1
                        color: tile.secondaryColor
                        font.family: Theme.fontFamily
                        font.pixelSize: 11 * Theme.textScale
                        font.weight: Font.Medium
                    }
                    ConversationRowMarks {
                        visible: tile.row.hasMarks
                        anchors.right: parent.right
                        row: tile.row
                        tint: tile.secondaryColor
                    }
                }
            }

            ToolButton {
                id: actionsButton
                objectName: "conversation-actions-" + tile.row.conversationId
                anchors.verticalCenter: parent.verticalCenter
                enabled: tile.row.actionsEnabled
                implicitWidth: 36
                implicitHeight: 36
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Ações da conversa")
                Accessible.name: qsTr("Ações da conversa")
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.More
                    size: 20
                    color: actionsButton.enabled ? tile.secondaryColor : Theme.colors.outline
                }
                background: Rectangle {
                    radius: width / 2
                    color: actionsButton.down || actionsButton.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
                }
                onClicked: {
                    actionsMenu.active = true;
                    (actionsMenu.item as ConversationActionsMenu).open()
                }
                Loader {
                    id: actionsMenu
                    active: false
                    sourceComponent: ConversationActionsMenu {
                        y: actionsButton.height // qmllint disable unqualified
                        row: tile.row // qmllint disable unqualified
                        onChosen: value => tile.actionChosen(tile.row.conversationId, value) // qmllint disable unqualified
                    }
                }
            }

            ToolButton {
                id: foldersButton
                objectName: "folder-actions-" + tile.row.conversationId
                visible: tile.row.foldersShown
                anchors.verticalCenter: parent.verticalCenter
                enabled: tile.row.foldersEnabled
                implicitWidth: 36
                implicitHeight: 36
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Pastas")
                Accessible.name: qsTr("Pastas")
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.More
                    size: 20
                    color: foldersButton.enabled ? tile.secondaryColor : Theme.colors.outline
                }
                background: Rectangle {
                    radius: width / 2
                    color: foldersButton.down || foldersButton.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
                }
                onClicked: {
                    foldersMenu.active = true;
                    (foldersMenu.item as ConversationFoldersMenu).open()
                }
                Loader {
                    id: foldersMenu
                    active: false
                    sourceComponent: ConversationFoldersMenu {
                        y: foldersButton.height // qmllint disable unqualified
                        row: tile.row // qmllint disable unqualified
                        onChosen: folderId => tile.folderToggled(tile.row.conversationId, folderId) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
