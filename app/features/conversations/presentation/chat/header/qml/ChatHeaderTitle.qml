import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// The chat header's title block: avatar, name, subtitle and typing line. `model` decides what
// each shows; a press on a tappable block asks the model, which names the page to open.
AbstractButton {
    id: block
    objectName: block.model.titleTappable ? block.model.titleKey : "chat-header-title"

    required property ChatHeaderModel model

    padding: 4
    hoverEnabled: block.model.titleTappable
    // A button only where it opens something: the keyboard and assistive technologies press it
    // like any other.
    focusPolicy: block.model.titleTappable ? Qt.StrongFocus : Qt.NoFocus
    Accessible.role: block.model.titleTappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: block.model.title
    onClicked: if (block.model.titleTappable) block.model.tapTitle()

    background: Rectangle {
        radius: 12
        color: block.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
    }

    contentItem: RowLayout {
        spacing: 8

        Item {
            objectName: "chat-header-avatar"
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter

            readonly property bool showsPicture: block.model.avatarUrl !== ""
                                                 && (block.model.avatarKind === ChatHeaderModel.Picture
                                                     || block.model.avatarKind === ChatHeaderModel.Group)

            AuthenticatedAvatar {
                objectName: "chat-header-picture"
                anchors.centerIn: parent
                visible: parent.showsPicture
                avatarUrl: parent.showsPicture ? block.model.avatarUrl : ""
                revision: 0
                radius: 18
                allowDownload: true
                fullView: false
            }

            Rectangle {
                objectName: "chat-header-bookmark"
                anchors.fill: parent
                visible: block.model.avatarKind === ChatHeaderModel.Bookmark
                radius: 18
                color: Theme.colors.primaryContainer

                ChatHeaderGlyph {
                    anchors.centerIn: parent
                    kind: "bookmark"
                    size: 20
                    color: Theme.colors.onPrimaryContainer
                }
            }

            // The letters stand in for a missing picture; they repeat the title, so assistive
            // technologies skip them.
            Rectangle {
                objectName: "chat-header-monogram"
                anchors.fill: parent
                visible: !parent.showsPicture && block.model.avatarKind !== ChatHeaderModel.Bookmark
                radius: Theme.usesRoundedStyle ? 18 : 13
                color: Theme.colors.secondaryContainer
                border.width: Theme.usesRoundedStyle ? 1 : 0
                border.color: Theme.colors.outlineVariant
                Accessible.ignored: true

                Label {
                    anchors.centerIn: parent
                    text: block.model.monogram
                    color: Theme.colors.onSecondaryContainer
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    Accessible.ignored: true
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            Label {
                objectName: "chat-header-title-text"
                Layout.fillWidth: true
                text: block.model.title
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: (Theme.usesRoundedStyle ? 15 : 17) * Theme.textScale
                font.weight: Font.DemiBold
            }

            Label {
                objectName: block.model.subtitleKind === ChatHeaderModel.Online ? block.model.presenceKey
                                                                                : "chat-header-subtitle"
                Layout.fillWidth: true
                visible: block.model.subtitleKind === ChatHeaderModel.MemberCount
                         || block.model.subtitleKind === ChatHeaderModel.Online
                text: block.model.subtitleText
                maximumLineCount: block.model.subtitleKind === ChatHeaderModel.MemberCount ? 1 : 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                lineHeight: 1.2
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 11.5 * Theme.textScale
            }

            Loader {
                Layout.fillWidth: true
                active: block.model.subtitleKind === ChatHeaderModel.LastSeen
                visible: active
                sourceComponent: LastSeenText {
                    objectName: block.model.presenceKey // qmllint disable unqualified
                    lastSeenAt: block.model.lastSeenAt // qmllint disable unqualified
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    lineHeight: 1.2
                    font.pixelSize: 11.5 * Theme.textScale
                }
            }

            // Shown as is in both languages; announced in the interface language.
            Label {
                objectName: "remote-typing-indicator"
                Layout.fillWidth: true
                visible: block.model.typing
                text: "digitando..."
                color: Theme.colors.primary
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
                font.italic: true
                Accessible.name: qsTr("Contato digitando")
            }
        }
    }
}
