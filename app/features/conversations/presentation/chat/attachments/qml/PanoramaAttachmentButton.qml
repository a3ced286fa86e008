import QtQuick
import Trivalo.Core
import Trivalo.Conversations

// The panorama layouts' attachment button: the app's attachment icon, opening the attachment
// sheet; off while the sheet is open.
ChatComposerButton {
    id: button
    required property PanoramaAttachmentButtonModel model

    objectName: "open-attachment-menu"
    enabled: button.model.buttonEnabled
    tooltip: qsTr("Anexar")
    contentItem: TrivaloIcon { kind: TrivaloIcon.Attachment; size: 24; color: Theme.colors.onSurfaceVariant }
    onClicked: button.model.press()

    PanoramaAttachmentSheet {
        model: button.model
    }
}
