import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The top of a group's details page: its avatar (framed by a thin primary ring in the rounded
// layouts), its name as the page's heading and how many take part.
Column {
    id: header

    property string name: ""
    property string avatarUrl: ""
    property int memberCount: 0

    objectName: "group-profile-header"
    spacing: 12

    GroupProfileHeaderModel {
        id: texts
        memberCount: header.memberCount
        roundedStyle: Theme.usesRoundedStyle
    }

    Rectangle {
        objectName: "group-profile-avatar-frame"
        anchors.horizontalCenter: parent.horizontalCenter
        width: avatar.width + 2 * texts.avatarPadding
        height: width
        radius: width / 2
        color: "transparent"
        border.width: texts.avatarBorderWidth
        border.color: Theme.colors.primary

        GroupAvatar {
            id: avatar
            anchors.centerIn: parent
            name: header.name
            avatarUrl: header.avatarUrl
            radius: 50
        }
    }
    Label {
        objectName: "group-profile-name"
        width: header.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: header.name
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 22 * Theme.textScale
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: header.name
    }
    Label {
        objectName: "group-profile-count"
        width: header.width
        horizontalAlignment: Text.AlignHCenter
        text: texts.countText
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        Accessible.role: Accessible.StaticText
        Accessible.name: texts.countText
    }
}
