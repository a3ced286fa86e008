import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A menu of the list page, on the theme's raised surface.
Menu {
    id: menu
    topPadding: 6
    bottomPadding: 6
    background: Rectangle {
        implicitWidth: 220
        radius: Theme.usesRoundedStyle ? 12 : 4
        color: Theme.colors.surfaceContainer
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }
}
