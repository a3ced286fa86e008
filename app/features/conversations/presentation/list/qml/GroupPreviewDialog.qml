import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Conversations

// The preview of a group over the list page.
Item {
    id: preview
    required property GroupPreviewDialogModel model
}
