import QtQuick
import Trivalo.Core

// Rows grouped on one rounded surface, a thin divider between them.
Rectangle {
    id: panel
    default property alias rows: column.data
    implicitHeight: column.implicitHeight
    radius: 18
    color: Theme.colors.surfaceContainerLow
    border.width: 1
    border.color: Theme.colors.outlineVariant
    clip: true

    Column {
        id: column
        width: parent.width
    }
}
