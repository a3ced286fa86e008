import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// A member's role as a small chip: its icon and its label.
Rectangle {
    id: chip

    // "owner", "admin" or "member".
    property string role: "member"

    implicitWidth: content.implicitWidth + 16
    implicitHeight: Math.max(24, content.implicitHeight + 6)
    radius: Theme.usesRoundedStyle ? height / 2 : 6
    color: Theme.colors.secondaryContainer
    Accessible.role: Accessible.StaticText
    Accessible.name: texts.label

    GroupRoleChipModel {
        id: texts
        role: chip.role
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4

        GroupRoleGlyph {
            objectName: "group-role-glyph-" + chip.role
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            role: chip.role
            color: Theme.colors.onSecondaryContainer
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: texts.label
            color: Theme.colors.onSecondaryContainer
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            font.weight: Font.Medium
            Accessible.ignored: true
        }
    }
}
