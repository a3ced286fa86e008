import QtQuick
import Trivalo.Core
import Trivalo.Conversations

// The one delegate of the list body (`model: rows.model`): a conversation row, the archived
// section's header or the empty state, by the entry's kind. It fills the view's width and only
// signals what the user did; the page decides what each signal does.
Item {
    id: entry

    required property string key
    required property string kind
    required property conversationRowView row
    required property string archivedText
    required property bool archivedExpanded
    required property conversationEmptyView empty

    // The height left in the pane below its header: the empty state fills it.
    property real emptyHeight: 0

    signal tapped(string conversationId)
    signal longPressed(string conversationId)
    signal selectionToggled(string conversationId)
    // "pin", "mute", "archive", "favorite", "delete", "clear-group" or "leave-group".
    signal actionChosen(string conversationId, string value)
    signal folderToggled(string conversationId, string folderId)
    signal archivedToggled()
    // "clear-search", "new-conversation", "create-group", "show-all" or "clear-filter".
    signal emptyActionTriggered(string action)

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: 320
    implicitHeight: entry.kind === "row" ? tile.implicitHeight
                  : entry.kind === "archived-header" ? header.implicitHeight
                  : entry.kind === "empty" ? empty.implicitHeight : 0
    height: entry.kind === "empty" ? Math.max(entry.emptyHeight, implicitHeight) : implicitHeight

    ListView.onPooled: tile.closeMenus()

    // Rows are by far the most entries: made at once, the header and the empty state on demand.
    ConversationRow {
        id: tile
        anchors.fill: parent
        visible: entry.kind === "row"
        row: entry.row
        onTapped: conversationId => entry.tapped(conversationId)
        onLongPressed: conversationId => entry.longPressed(conversationId)
        onSelectionToggled: conversationId => entry.selectionToggled(conversationId)
        onActionChosen: (conversationId, value) => entry.actionChosen(conversationId, value)
        onFolderToggled: (conversationId, folderId) => entry.folderToggled(conversationId, folderId)
    }

    Loader {
        id: header
        anchors.fill: parent
        active: entry.kind === "archived-header"
        sourceComponent: ConversationArchivedHeader {
            text: entry.archivedText // qmllint disable unqualified
            expanded: entry.archivedExpanded // qmllint disable unqualified
            onToggled: entry.archivedToggled() // qmllint disable unqualified
        }
    }

    Loader {
        id: empty
        anchors.fill: parent
        active: entry.kind === "empty"
        sourceComponent: ConversationEmptyState {
            readonly property conversationEmptyView emptyView: entry.empty // qmllint disable unqualified
            objectName: "conversation-filter-empty"
            title: emptyView.title
            message: emptyView.message
            primaryLabel: emptyView.primaryLabel
            primaryIcon: emptyView.primaryIcon
            primaryEnabled: emptyView.primaryEnabled
            secondaryLabel: emptyView.secondaryLabel
            secondaryIcon: emptyView.secondaryIcon
            secondaryEnabled: emptyView.secondaryEnabled
            onPrimaryTriggered: entry.emptyActionTriggered(emptyView.primaryAction) // qmllint disable unqualified
            onSecondaryTriggered: entry.emptyActionTriggered(emptyView.secondaryAction) // qmllint disable unqualified
        }
    }
}
