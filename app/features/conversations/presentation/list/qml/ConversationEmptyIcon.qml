import QtQuick
import Trivalo.Core
import Trivalo.Conversations

// The icon of an empty state's button, by name: "compose", "search-off", "forum", "filter-off"
// or "group-add".
Item {
    id: icon

    property string name: ""
    property color tint: Theme.colors.onPrimary

    implicitWidth: icon.name === "compose" ? 28 : 18
    implicitHeight: implicitWidth

    TrivaloComposeIcon {
        id: compose
        visible: icon.name === "compose"
        anchors.fill: parent
        size: 28
        primaryColor: Theme.colors.primary
    }
    // Named like handlers, so they are bound from outside.
    Binding {
        target: compose
        property: "onPrimaryColor"
        value: Theme.colors.onPrimary
    }
    Binding {
        target: compose
        property: "onSurfaceColor"
        value: Theme.colors.onSurface
    }
    TrivaloIcon {
        visible: icon.name === "forum" || icon.name === "group-add"
        anchors.fill: parent
        kind: icon.name === "forum" ? TrivaloIcon.Conversations : TrivaloIcon.GroupAdd
        size: 18
        color: icon.enabled ? icon.tint : Theme.colors.outline
    }
    ConversationGlyph {
        visible: icon.name === "search-off" || icon.name === "filter-off"
        anchors.fill: parent
        kind: icon.name === "search-off" ? ConversationGlyph.SearchOff : ConversationGlyph.FilterOff
        color: icon.enabled ? icon.tint : Theme.colors.outline
    }
}
