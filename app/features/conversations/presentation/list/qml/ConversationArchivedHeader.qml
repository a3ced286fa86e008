import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The header of the archived section under the "all" filter: "Arquivadas (N)", and whether the
// section is open. A tap asks the page to open or close it.
ItemDelegate {
    id: header
    objectName: "archived-section"

    property bool expanded: false

    signal toggled()

    implicitHeight: 48
    leftPadding: 20
    rightPadding: 16
    Accessible.name: header.text
    onClicked: header.toggled()

    background: Rectangle {
        color: header.down ? Theme.colors.surfaceContainerHighest : "transparent"
    }
    contentItem: Item {
        Label {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: 32
            anchors.verticalCenter: parent.verticalCenter
            text: header.text
            elide: Text.ElideRight
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.DemiBold
        }
        ConversationGlyph {
            objectName: header.expanded ? "archived-section-expand-less" : "archived-section-expand-more"
            width: 24
            height: 24
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            kind: header.expanded ? ConversationGlyph.ExpandLess : ConversationGlyph.ExpandMore
            color: Theme.colors.onSurfaceVariant
        }
    }
}
