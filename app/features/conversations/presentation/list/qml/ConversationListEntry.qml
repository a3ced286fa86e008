import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// One entry of the list body: a conversation row, the archived section's header or the empty
// state, by `kind`. It keeps no state and only signals what the user did; the page decides.
// (The page's own stand-in until the rows' drawing lands: it shows each entry's key.)
Item {
    id: entry
    required property string key
    required property string kind
    // The room the empty state fills below the rest of the list.
    property real emptyHeight: 240

    signal tapped(string conversationId)
    signal longPressed(string conversationId)
    signal selectionToggled(string conversationId)
    signal actionChosen(string conversationId, string value)
    signal folderToggled(string conversationId, string folderId)
    signal archivedToggled()
    signal emptyActionTriggered(string action)

    implicitHeight: entry.kind === "empty" ? entry.emptyHeight : (entry.kind === "row" ? 72 : 48)

    Label {
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        width: parent.width - 32
        text: entry.key
        elide: Text.ElideRight
        color: Theme.colors.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
    }
}
