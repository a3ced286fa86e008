import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The chat pane over the local history. Layout and bindings only: `model` decides what is shown,
// what is enabled and what each control does: the live chat page once the live session has taken
// the pane over ("live-chat-page"), else the retained view. Only the one shown exists, so the
// keys they share name one item.
// Lines marked "qmllint disable unqualified" read this file's ids inside a component: the linter
// of Qt 6.4 cannot tell that it is made in this file's context.
Control {
    id: page
    objectName: "history-conversation-page"
    // The Basic style's fields and buttons draw from the palette: give them the theme's colours,
    // or they stay light on the dark theme.
    // Texts are set per group: the disabled ones (the call buttons, the offline entries) must
    // stay visibly off.
    palette.window: Theme.colors.surface
    palette.base: Theme.colors.surfaceContainerHigh
    palette.placeholderText: Theme.colors.onSurfaceVariant
    palette.button: Theme.colors.surfaceContainerHigh
    palette.mid: Theme.colors.outline
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary
    palette.active.windowText: Theme.colors.onSurface
    palette.active.text: Theme.colors.onSurface
    palette.active.buttonText: Theme.colors.onSurface
    palette.inactive.windowText: Theme.colors.onSurface
    palette.inactive.text: Theme.colors.onSurface
    palette.inactive.buttonText: Theme.colors.onSurface
    palette.disabled.windowText: Theme.colors.outlineVariant
    palette.disabled.text: Theme.colors.outlineVariant
    palette.disabled.buttonText: Theme.colors.outlineVariant

    required property HistoryConversationPageModel model
    signal closeRequested()

    readonly property bool retained: model.mode === HistoryConversationPageModel.Retained

    Loader {
        anchors.fill: parent
        active: page.model.mode === HistoryConversationPageModel.LiveChat && page.model.liveChat !== null
        sourceComponent: Component {
            ChatPage {
                objectName: "live-chat-page"
                model: page.model.liveChat // qmllint disable unqualified
            }
        }
    }

    Connections {
        target: page.model
        function onLiveChatCloseRequested() { page.closeRequested() }
    }

    Loader {
        anchors.fill: parent
        active: page.retained
        sourceComponent: Component {
            HistoryConversationRetainedView {
                model: page.model // qmllint disable unqualified
                onCloseRequested: page.closeRequested() // qmllint disable unqualified
            }
        }
    }
}
