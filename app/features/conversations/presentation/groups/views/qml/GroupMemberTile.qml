import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// One member of a group: avatar, name, role and, in full rows, the day they joined, with an
// actions button when the screen offers actions. The model decides the texts and which of the
// two layouts fits: one line when there is room, else the role and button under the name.
Item {
    id: tile

    property string userId: ""
    property string displayName: ""
    property string avatarUrl: ""
    // "owner", "admin" or "member".
    property string role: "member"
    // ISO-8601 in UTC, as the member record holds it.
    property string joinedAt: ""
    property int avatarRevision: 0
    property bool compact: false
    property bool currentUser: false
    property bool hasActions: false

    signal actionsRequested()

    objectName: tileTexts.rowObjectName
    implicitWidth: 320
    implicitHeight: (tileTexts.wide ? wideLayout.implicitHeight : narrowLayout.implicitHeight) + 8
    Accessible.role: Accessible.ListItem
    Accessible.name: tile.displayName
    Accessible.selected: tileTexts.mine

    GroupMemberTileModel {
        id: tileTexts
        userId: tile.userId
        displayName: tile.displayName
        role: tile.role
        joinedAt: tile.joinedAt
        compact: tile.compact
        currentUser: tile.currentUser
        availableWidth: Math.max(0, tile.width - 2 * tileTexts.sidePadding)
        textScale: Theme.textScale
    }

    component NameLine: Label {
        required property GroupMemberTileModel rowTexts
        text: rowTexts.displayName
        elide: Text.ElideRight
        maximumLineCount: 2
        wrapMode: Text.Wrap
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 16 * Theme.textScale
        font.weight: Font.Medium
        Accessible.role: Accessible.StaticText
        Accessible.name: rowTexts.nameAccessibleName
    }

    component RoleLine: Label {
        required property GroupMemberTileModel rowTexts
        text: rowTexts.roleText
        color: rowTexts.roleProminent ? Theme.colors.onPrimaryContainer : Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 12 * Theme.textScale
        Accessible.role: Accessible.StaticText
        Accessible.name: rowTexts.roleText
        Accessible.ignored: !rowTexts.roleAccessible
    }

    component JoinedLine: Label {
        required property GroupMemberTileModel rowTexts
        visible: rowTexts.joinedText !== ""
        text: rowTexts.joinedText
        wrapMode: Text.Wrap
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 12 * Theme.textScale
        Accessible.role: Accessible.StaticText
        Accessible.name: rowTexts.joinedText
    }

    component ActionsButton: ToolButton {
        id: actions
        required property GroupMemberTileModel rowTexts
        objectName: rowTexts.actionsObjectName
        implicitWidth: 48
        implicitHeight: 48
        display: AbstractButton.IconOnly
        Accessible.name: rowTexts.actionsTooltip
        ToolTip.visible: actions.hovered
        ToolTip.text: rowTexts.actionsTooltip
        contentItem: Item {
            TrivaloIcon {
                anchors.centerIn: parent
                kind: TrivaloIcon.More
                size: 20
                color: Theme.colors.onSurfaceVariant
            }
        }
        background: Rectangle {
            radius: 24
            color: actions.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
        }
    }

    RowLayout {
        id: wideLayout
        objectName: "group-member-wide-" + tile.userId
        visible: tileTexts.wide
        x: tileTexts.sidePadding
        width: tile.width - 2 * tileTexts.sidePadding
        y: 4
        spacing: 16

        GroupMemberAvatar {
            Layout.alignment: Qt.AlignVCenter
            name: tile.displayName
            avatarUrl: tile.avatarUrl
            revision: tile.avatarRevision
            radius: 20
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 48
            spacing: 2
            Item { Layout.fillHeight: true }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                NameLine {
                    rowTexts: tileTexts
                    width: Math.min(implicitWidth, parent.width)
                }
                RoleLine {
                    rowTexts: tileTexts
                    height: Math.max(implicitHeight, 16 * Theme.textScale * 1.3)
                    verticalAlignment: Text.AlignVCenter
                }
            }
            JoinedLine {
                rowTexts: tileTexts
                Layout.fillWidth: true
            }
            Item { Layout.fillHeight: true }
        }
        ActionsButton {
            rowTexts: tileTexts
            visible: tile.hasActions
            onClicked: tile.actionsRequested()
        }
    }

    ColumnLayout {
        id: narrowLayout
        objectName: "group-member-narrow-" + tile.userId
        visible: !tileTexts.wide
        x: tileTexts.sidePadding
        width: tile.width - 2 * tileTexts.sidePadding
        y: 4
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            GroupMemberAvatar {
                name: tile.displayName
                avatarUrl: tile.avatarUrl
                revision: tile.avatarRevision
                radius: 20
            }
            NameLine {
                rowTexts: tileTexts
                Layout.fillWidth: true
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            RoleLine {
                rowTexts: tileTexts
                Layout.fillWidth: true
            }
            ActionsButton {
                rowTexts: tileTexts
                visible: tile.hasActions
                onClicked: tile.actionsRequested()
            }
        }
        JoinedLine {
            rowTexts: tileTexts
            Layout.fillWidth: true
        }
    }
}
