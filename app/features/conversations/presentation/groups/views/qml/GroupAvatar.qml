import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Conversations

// A group's round avatar: its initial on a tinted circle, covered by the group's picture once
// the picture has arrived. The picture is looked up like every other avatar, with the user's
// credentials and only from the app's server; until it is drawn, or when it fails, the initial
// stays. One image for assistive technologies.
Item {
    id: groupAvatar

    property string name: ""
    property string avatarUrl: ""
    property real radius: 20

    implicitWidth: 2 * groupAvatar.radius
    implicitHeight: implicitWidth
    Accessible.role: Accessible.Graphic
    Accessible.name: texts.accessibleName

    GroupAvatarModel {
        id: texts
        name: groupAvatar.name
        avatarUrl: groupAvatar.avatarUrl
    }

    Rectangle {
        objectName: "group-avatar-initial"
        anchors.centerIn: parent
        visible: !picture.visible
        width: 2 * groupAvatar.radius
        height: width
        radius: groupAvatar.radius
        color: Theme.colors.secondaryContainer

        Label {
            anchors.centerIn: parent
            text: texts.initial
            color: Theme.colors.onSecondaryContainer
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(1, groupAvatar.radius * 0.8)
            font.bold: true
            Accessible.ignored: true
        }
    }

    AuthenticatedAvatar {
        id: picture
        objectName: "group-avatar-picture"
        anchors.centerIn: parent
        visible: texts.showsPicture && picture.face === AuthenticatedAvatarModel.Picture
        avatarUrl: texts.pictureUrl
        radius: groupAvatar.radius
        allowDownload: true
        fullView: false
        announced: false
    }
}
