import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars

// The author chip above a block of one member's messages in a group: the member's picture and
// name. An author who is not loaded yet reads "Participante" with the plain person picture.
Item {
    id: header

    // "" when the author is unknown.
    property string userId: ""
    property string name: ""
    property string avatarUrl: ""
    property int avatarRevision: 0
    readonly property string keySuffix: userId !== "" ? userId : "unknown"

    implicitWidth: chip.width + 16
    implicitHeight: chip.height + 8 + 2

    Rectangle {
        id: chip
        x: 8
        y: 8
        width: Math.min(row.implicitWidth + 5 + 10, header.width - 16)
        height: row.implicitHeight + 4 + 4
        radius: 13
        color: Theme.chatColors.authorChip

        Row {
            id: row
            x: 5
            y: 4
            spacing: 8

            AuthenticatedAvatar {
                objectName: "group-message-avatar-" + header.keySuffix
                width: 24
                height: 24
                radius: 12
                avatarUrl: header.avatarUrl
                revision: header.avatarRevision
            }
            Label {
                objectName: "group-message-author-name-" + header.keySuffix
                anchors.verticalCenter: parent.verticalCenter
                // Against the header, not the chip: the chip is sized by this name.
                width: Math.min(implicitWidth, Math.max(0, header.width - 16 - 5 - 10 - 24 - 8))
                text: header.name !== "" ? header.name : qsTr("Participante")
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.chatColors.authorText
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.DemiBold
            }
        }
    }
}
