import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// What a group screen shows when it has nothing to list or could not load: an icon, a title, a
// message and the control given as its content (a retry, an invitation), centred in at most
// 420 pixels. The texts are shown as given.
Item {
    id: empty

    // A TrivaloIconKind name ("conversations", "errorOutline", …).
    property string iconName: ""
    // Or one of the info pages' glyphs (an InfoGlyph kind), drawn in its place; -1: none.
    property int glyph: -1
    property string title: ""
    property string message: ""
    default property alias action: actionSlot.data

    implicitWidth: 420
    implicitHeight: column.implicitHeight

    GroupEmptyStateModel {
        id: icon
        iconName: empty.iconName
    }

    Column {
        id: column
        objectName: "group-empty-state"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(420, empty.width)
        spacing: 12

        TrivaloIcon {
            objectName: "group-empty-state-icon"
            visible: icon.hasIcon && empty.glyph < 0
            anchors.horizontalCenter: parent.horizontalCenter
            kind: icon.iconKind
            size: 52
            color: Theme.colors.primary
        }
        InfoGlyph {
            objectName: "group-empty-state-glyph"
            visible: empty.glyph >= 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52
            height: 52
            kind: Math.max(0, empty.glyph)
            color: Theme.colors.primary
        }
        Label {
            objectName: "group-empty-state-title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: empty.title
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22 * Theme.textScale
            Accessible.role: Accessible.Heading
            Accessible.name: empty.title
        }
        Label {
            objectName: "group-empty-state-message"
            visible: empty.message !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: empty.message
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.role: Accessible.StaticText
            Accessible.name: empty.message
        }
        Item {
            id: actionSlot
            anchors.horizontalCenter: parent.horizontalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
}
