import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The file of a message made in the local mode: a coloured box for an image, a row with the name
// and size for anything else. A tap asks for the local preview.
Item {
    id: legacy

    property string attachmentId: ""
    property string messageId: ""
    property string name: ""
    property string sizeText: ""
    property bool image: false
    // "#aarrggbb", or "" for the theme's colour.
    property string colour: ""
    property color ink: Theme.colors.onSurface
    property color muted: Theme.colors.onSurfaceVariant

    signal activated(string attachmentId)

    objectName: "message-attachment-" + attachmentId
    implicitWidth: image ? box.width : documentRow.width
    implicitHeight: (image ? box.height : documentRow.height) + 4
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: legacy.activated(legacy.attachmentId)
    activeFocusOnTab: true
    Keys.onSpacePressed: legacy.activated(legacy.attachmentId)
    Keys.onReturnPressed: legacy.activated(legacy.attachmentId)

    Rectangle {
        id: box
        objectName: "message-image-" + legacy.attachmentId
        visible: legacy.image
        width: 160
        height: 112
        radius: 10
        color: legacy.colour !== "" ? legacy.colour : Theme.colors.surfaceContainerHighest
        AttachmentTileGlyph {
            anchors.centerIn: parent
            width: 44
            height: 44
            kind: AttachmentTileGlyph.Image
            color: "white"
        }
    }
    Row {
        id: documentRow
        objectName: "message-document-" + legacy.messageId
        visible: !legacy.image
        spacing: 8
        padding: 8
        AttachmentTileGlyph {
            width: 24
            height: 24
            kind: AttachmentTileGlyph.Document
            color: legacy.ink
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 220 - 24 - 3 * 8 - size.implicitWidth)
            text: legacy.name
            elide: Text.ElideRight
            maximumLineCount: 1
            color: legacy.ink
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
        }
        Label {
            id: size
            anchors.verticalCenter: parent.verticalCenter
            text: legacy.sizeText
            color: legacy.muted
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
        }
    }
    TapHandler {
        onTapped: legacy.activated(legacy.attachmentId)
    }
}
