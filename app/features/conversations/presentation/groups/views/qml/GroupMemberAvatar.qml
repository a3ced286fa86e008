import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// A group member's round avatar: the picture when the member has one (fetched with the user's
// credentials), else the first character of the name on a tinted circle. Either way it is one
// image for assistive technologies.
Item {
    id: memberAvatar

    property string name: ""
    property string avatarUrl: ""
    // A change reloads the picture.
    property int revision: 0
    property real radius: 18

    implicitWidth: 2 * memberAvatar.radius
    implicitHeight: implicitWidth
    Accessible.role: Accessible.Graphic
    Accessible.name: texts.accessibleName

    GroupMemberAvatarModel {
        id: texts
        name: memberAvatar.name
        avatarUrl: memberAvatar.avatarUrl
        revision: memberAvatar.revision
    }

    // Made only for a member with a picture: lists and chats show many avatars, most of them
    // initials.
    Loader {
        anchors.centerIn: parent
        active: texts.showsPicture
        sourceComponent: AuthenticatedAvatar {
            objectName: "group-member-avatar-picture"
            avatarUrl: texts.pictureUrl // qmllint disable unqualified
            revision: texts.pictureRevision // qmllint disable unqualified
            radius: memberAvatar.radius // qmllint disable unqualified
            allowDownload: true
            fullView: false
            announced: false
        }
    }

    Rectangle {
        objectName: "group-member-avatar-monogram"
        anchors.centerIn: parent
        visible: !texts.showsPicture
        width: 2 * memberAvatar.radius
        height: width
        radius: memberAvatar.radius
        color: Theme.colors.secondaryContainer

        Label {
            anchors.centerIn: parent
            text: texts.initial
            color: Theme.colors.onSecondaryContainer
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(10, memberAvatar.radius * 0.8)
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
    }
}
