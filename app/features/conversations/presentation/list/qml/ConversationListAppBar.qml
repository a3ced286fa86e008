import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// The list page's app bar outside selection mode: the title by the room it has, then the actions
// of the layout family. Layout only: `model` decides what is shown and what each control does.
Rectangle {
    id: bar
    objectName: "conversation-list-app-bar"
    required property ConversationListPageModel model

    color: Theme.colors.surface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 8
        spacing: 2

        Item {
            id: title
            Layout.fillWidth: true
            Layout.fillHeight: true
            onWidthChanged: bar.model.setTitleWidth(width)
            Component.onCompleted: bar.model.setTitleWidth(width)

            // Plain and narrow: the caption over the name.
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                visible: bar.model.titleAsColumn
                Label {
                    width: parent.width
                    visible: bar.model.titleCaptionShown
                    text: qsTr("Seu espaço de conversa")
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 11 * Theme.textScale
                    font.weight: Font.Medium
                }
                Row {
                    width: parent.width
                    Label {
                        id: columnName
                        width: Math.min(implicitWidth, parent.width - dot.implicitWidth)
                        text: "Trivalo"
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: Theme.colors.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 24 * Theme.textScale
                        font.bold: true
                        Accessible.role: Accessible.Heading
                    }
                    Label {
                        id: dot
                        text: "."
                        color: Theme.colors.primary
                        font: columnName.font
                        Accessible.ignored: true
                    }
                }
            }

            Row {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                visible: !bar.model.titleAsColumn
                spacing: 9
                TrivaloBrandMark {
                    objectName: "conversation-list-brand-mark"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.model.brandMarkShown
                    width: 32
                    height: 32
                    size: 32
                    color: Theme.colors.primary
                    neonLayout: Theme.layoutId === "neon"
                    primaryColor: Theme.colors.primary
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - (bar.model.brandMarkShown ? 32 + parent.spacing : 0)
                    text: "Trivalo"
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 22 * Theme.textScale
                    font.bold: true
                    font.letterSpacing: -0.5
                    Accessible.role: Accessible.Heading
                }
            }
        }

        ConversationListToolButton {
            id: newConversation
            objectName: "new-conversation-menu"
            glyphSize: 36
            visible: bar.model.showsNewConversationMenu
            enabled: !bar.model.readOnly
            implicitWidth: 48
            implicitHeight: 48
            // The compose icon dims itself when disabled.
            opacity: 1
            tooltip: qsTr("Nova conversa")
            contentItem: TrivaloComposeIcon {
                size: 36
                enabled: newConversation.enabled
                primaryColor: Theme.colors.primary
                // The on-primary colour by name: written as a property it would read as a handler.
                Binding on onPrimaryColor { value: Theme.colors.onPrimary }
            }
            onClicked: newConversationMenu.popup(newConversation, 0, newConversation.height)

            ConversationListMenu {
                id: newConversationMenu
                ConversationListMenuItem {
                    objectName: "new-direct-conversation"
                    text: qsTr("Nova conversa")
                    leftPadding: 48
                    TrivaloComposeIcon {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                        size: 28
                        primaryColor: Theme.colors.primary
                        // The on-primary colour by name: written as a property it would read as a handler.
                        Binding on onPrimaryColor { value: Theme.colors.onPrimary }
                    }
                    onTriggered: bar.model.openNewConversation(false)
                }
                ConversationListMenuItem {
                    objectName: "new-group-conversation"
                    text: qsTr("Novo grupo")
                    leftPadding: 48
                    TrivaloIcon {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        kind: TrivaloIcon.GroupAdd
                        size: 24
                        color: Theme.colors.onSurfaceVariant
                    }
                    onTriggered: bar.model.openNewConversation(true)
                }
            }
        }

        ConversationListToolButton {
            objectName: "panorama-search-toggle"
            visible: bar.model.showsSearchToggle
            tooltip: bar.model.searchToggleTooltip
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.Search
                size: 24
                color: Theme.colors.onSurface
            }
            onClicked: bar.model.toggleSearch()
        }

        ConversationListToolButton {
            id: profile
            objectName: "open-profile"
            glyphSize: 36
            visible: bar.model.showsProfileButton
            enabled: !bar.model.readOnly
            tooltip: bar.model.profileTooltip
            contentItem: Item {
                implicitWidth: 36
                implicitHeight: 36
                ConversationGlyph {
                    anchors.centerIn: parent
                    visible: !bar.model.hasProfile
                    kind: ConversationGlyph.AccountCircle
                    implicitWidth: 28
                    implicitHeight: 28
                    color: Theme.colors.onSurfaceVariant
                }
                AuthenticatedAvatar {
                    objectName: "current-profile-avatar"
                    anchors.fill: parent
                    visible: bar.model.hasProfile && bar.model.profileAvatarUrl !== ""
                    avatarUrl: visible ? bar.model.profileAvatarUrl : ""
                    // The revision is a 64-bit integer, a type the linter of Qt 6.4 cannot name.
                    revision: bar.model.profileAvatarRevision // qmllint disable
                    radius: 18
                }
                Rectangle {
                    objectName: "current-profile-initials"
                    anchors.fill: parent
                    visible: bar.model.hasProfile && bar.model.profileAvatarUrl === ""
                    radius: 18
                    color: Theme.colors.primaryContainer
                    Label {
                        anchors.centerIn: parent
                        text: bar.model.profileInitials
                        color: Theme.colors.onPrimaryContainer
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                }
            }
            onClicked: bar.model.openProfile()
        }

        ConversationListToolButton {
            id: sortButton
            objectName: "conversation-sort-menu"
            tooltip: bar.model.sortMenuTooltip
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                TrivaloIcon {
                    anchors.centerIn: parent
                    visible: bar.model.sortMenuUsesMoreIcon
                    kind: TrivaloIcon.More
                    size: 24
                    color: Theme.colors.onSurface
                }
                ConversationGlyph {
                    anchors.centerIn: parent
                    visible: !bar.model.sortMenuUsesMoreIcon
                    kind: ConversationGlyph.Sort
                    implicitWidth: 24
                    implicitHeight: 24
                    color: Theme.colors.onSurface
                }
            }
            onClicked: sortMenu.popup(sortButton, sortButton.width - sortMenu.width, sortButton.height)

            ConversationListMenu {
                id: sortMenu
                ConversationListMenuItem {
                    objectName: "panorama-filter-options"
                    visible: bar.model.sortMenuHasPanoramaItems
                    text: bar.model.filtersToggleLabel
                    onTriggered: bar.model.toggleFiltersPanel()
                }
                ConversationListMenuItem {
                    objectName: "panorama-new-group"
                    visible: bar.model.sortMenuHasPanoramaItems
                    enabled: !bar.model.readOnly
                    text: qsTr("Novo grupo")
                    onTriggered: bar.model.openNewConversation(true)
                }
                ConversationListMenuItem {
                    objectName: "local-history-refresh"
                    visible: bar.model.showsHistoryRefresh
                    text: qsTr("Atualizar conversas")
                    onTriggered: bar.model.retry()
                }
                ConversationListMenuItem {
                    objectName: "sort-recent-activity"
                    checkable: true
                    checked: bar.model.sort === "recentActivity"
                    text: qsTr("Atividade recente")
                    onTriggered: bar.model.selectSort("recentActivity")
                }
                ConversationListMenuItem {
                    objectName: "sort-name"
                    checkable: true
                    checked: bar.model.sort === "name"
                    text: qsTr("Nome A–Z")
                    onTriggered: bar.model.selectSort("name")
                }
                ConversationListMenuItem {
                    objectName: "sort-unread"
                    checkable: true
                    checked: bar.model.sort === "unread"
                    text: qsTr("Não lidas primeiro")
                    onTriggered: bar.model.selectSort("unread")
                }
            }
        }
    }
}
