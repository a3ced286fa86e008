import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The main button of an attachment tile: an icon, with a text beside it when it has one. Hidden
// while it has no key (the tile shows a spinner, or its box answers the tap).
Button {
    id: button

    property string key: ""
    // AttachmentTileButtonIcon: 1 download, 2 offline, 3 retry, 4 open.
    property int glyph: 0
    property string caption: ""
    property string tooltip: ""
    property string label: ""
    property bool small: false

    objectName: key
    visible: key !== ""
    flat: true
    padding: 6
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()
    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    background: Rectangle {
        radius: height / 2
        color: button.down ? Theme.colors.surfaceContainerHighest
                           : button.caption !== "" ? Theme.colors.surface : "transparent"
        opacity: button.caption !== "" && !button.down ? 0.9 : 1
    }
    contentItem: Row {
        spacing: 6
        AttachmentTileGlyph {
            kind: button.glyph + AttachmentTileGlyph.Download - 1
            color: Theme.colors.primary
            width: button.small ? 20 : 24
            height: width
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            visible: button.caption !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: button.caption
            color: Theme.colors.primary
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
            font.weight: Font.DemiBold
        }
    }
}
