import QtQuick
import Trivalo.Core

// What the list shows when no row is left; its buttons name the action the page carries out.
Item {
    id: emptyState
    required property string key
    required property string kind

    signal actionTriggered(string action)

    implicitHeight: 240
}
