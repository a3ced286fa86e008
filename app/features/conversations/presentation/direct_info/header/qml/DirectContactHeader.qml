import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The top block of a direct conversation's info pages: about note, photo, name, presence and the
// block mark. The presence view, when given, is the items given as children; it stands instead of
// the status text. Blocked by the user, the photo shows neither the picture nor the status.
Rectangle {
    id: header
    objectName: "direct-info-header"

    property string name: ""
    property string avatarUrl: ""
    property bool blockedByMe: false
    property string statusText: ""
    // Empty: no about note.
    property string aboutConversationId: ""
    property bool avatarMayDownload: true
    // Empty: no status ring.
    property string statusUserId: ""
    default property alias presence: presenceSlot.data
    readonly property bool hasPresence: presenceSlot.children.length > 0

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 32
    radius: Theme.cornerRadius
    color: Theme.colors.surfaceContainerLow
    border.width: Theme.usesRoundedStyle ? 0 : 1
    border.color: Theme.colors.outlineVariant

    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Informações públicas de %1").arg(header.name)

    Column {
        id: column
        y: 16
        width: header.width
        spacing: 10

        ContactAboutNote {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(300, header.width - 32)
            conversationId: header.aboutConversationId
        }
        ContactProfilePhoto {
            anchors.horizontalCenter: parent.horizontalCenter
            name: header.name
            avatarUrl: header.blockedByMe ? "" : header.avatarUrl
            statusUserId: header.blockedByMe ? "" : header.statusUserId
            mayDownload: header.avatarMayDownload
            radius: Theme.usesRoundedStyle ? 64 : 44
        }
        Label {
            objectName: "direct-info-name"
            width: parent.width - 32
            x: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: header.name
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22 * Theme.textScale
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item {
            id: presenceSlot
            visible: header.hasPresence
            anchors.horizontalCenter: parent.horizontalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
        Label {
            objectName: "direct-info-presence"
            visible: !header.hasPresence && header.statusText !== ""
            width: parent.width - 32
            x: 16
            horizontalAlignment: Text.AlignHCenter
            text: header.statusText
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            objectName: "direct-info-blocked-chip"
            visible: header.blockedByMe
            anchors.horizontalCenter: parent.horizontalCenter
            width: chipRow.implicitWidth + 20
            height: 30
            radius: 15
            color: Theme.colors.errorContainer
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Contacto bloqueado por si")
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6
                InfoGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    kind: InfoGlyph.Block
                    color: Theme.colors.onErrorContainer
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Bloqueado por si")
                    color: Theme.colors.onErrorContainer
                    font.family: Theme.fontFamily
                    font.pixelSize: 13 * Theme.textScale
                    Accessible.ignored: true
                }
            }
        }
    }
}
