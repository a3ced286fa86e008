import QtQuick
import Trivalo.Core

// One conversation of the list. It keeps no state: it shows its model entry and signals what the
// user did.
Item {
    id: row
    required property string key
    required property string kind

    signal tapped(string conversationId)
    signal longPressed(string conversationId)
    signal selectionToggled(string conversationId)
    signal actionChosen(string conversationId, string value)
    signal folderToggled(string conversationId, string folderId)

    implicitHeight: 72
}
