import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// A save button of a downloaded photo or video: hidden where the file has nowhere to go. Its
// texts are the button's, through the translator.
Button {
    id: save

    property MediaSaveButton button: null

    objectName: button !== null ? button.key : ""
    visible: button !== null && button.shown
    enabled: button !== null && !button.saving
    flat: true
    padding: 6
    Accessible.role: Accessible.Button
    Accessible.name: button !== null ? qsTr(button.accessibleName) : ""
    ToolTip.visible: hovered && button !== null
    ToolTip.text: button !== null ? qsTr(button.toolTip) : ""
    onClicked: if (button !== null) button.press()
    background: Rectangle {
        radius: height / 2
        color: save.down ? Theme.colors.surfaceContainerHighest : "transparent"
    }
    contentItem: AttachmentTileGlyph {
        implicitWidth: 20
        implicitHeight: 20
        kind: save.button !== null && save.button.saved ? AttachmentTileGlyph.Saved : AttachmentTileGlyph.SaveToGallery
        color: Theme.colors.primary
    }
}
