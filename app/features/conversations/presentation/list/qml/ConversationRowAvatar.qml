import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// A row's picture in its rounded box. Group and person pictures alike are fetched with the
// signed-in user's credentials (never as a plain network image, which would send the request
// to any host without them); the initials stand in whenever no picture is drawn.
Rectangle {
    id: box
    objectName: box.row.avatarKey

    property conversationRowView row

    radius: Theme.cornerRadius
    clip: true
    color: box.row.isGroup ? Theme.colors.primaryContainer : Theme.colors.surfaceContainerHigh
    Accessible.role: Accessible.Graphic
    Accessible.name: box.row.avatarLabel

    // Always made at one size and scaled to the box (radius 24 in the rounded looks, 22.5 in the
    // others): the avatar's inner texts must not follow the row's geometry when the look changes.
    Loader {
        id: picture
        active: box.row.showsPicture
        sourceComponent: AuthenticatedAvatar {
            width: 48
            height: 48
            transformOrigin: Item.TopLeft
            scale: box.width / 48 // qmllint disable unqualified
            objectName: "conversation-avatar-picture-" + box.row.conversationId // qmllint disable unqualified
            avatarUrl: box.row.avatarUrl // qmllint disable unqualified
            revision: 0
            radius: 24
            allowDownload: box.row.avatarAllowDownload // qmllint disable unqualified
            fullView: false
        }
    }

    // A group shows its initials until its picture is there, and when it cannot be had.
    readonly property bool pictureDrawn: picture.item !== null
                                         && (picture.item as AuthenticatedAvatar).face === AuthenticatedAvatarModel.Picture
    readonly property bool showsInitials: !box.row.showsPicture || (box.row.isGroup && !box.pictureDrawn)

    Rectangle {
        anchors.fill: parent
        visible: box.showsInitials && box.row.showsPicture
        radius: box.radius
        color: box.color
    }
    Label {
        objectName: "conversation-initials-" + box.row.conversationId
        anchors.centerIn: parent
        visible: box.showsInitials
        text: box.row.initials
        color: box.row.isGroup ? Theme.colors.onPrimaryContainer : Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
}
