import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// One entry of a pending voice note's status menu: its icon, then its text.
MenuItem {
    id: item

    property int iconKind: TrivaloIcon.Refresh

    implicitHeight: 44
    Accessible.role: Accessible.MenuItem
    Accessible.name: item.text
    // Chosen by a screen reader (or the keyboard user it serves) as by a click.
    Accessible.onPressAction: if (item.enabled) item.triggered()
    font.family: Theme.fontFamily
    font.pixelSize: 14 * Theme.textScale

    background: Rectangle {
        color: item.highlighted ? Theme.colors.surfaceContainerHighest : "transparent"
    }
    contentItem: Row {
        spacing: 12
        opacity: item.enabled ? 1 : 0.38
        TrivaloIcon {
            anchors.verticalCenter: parent.verticalCenter
            kind: item.iconKind
            size: 20
            color: Theme.colors.onSurfaceVariant
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            width: item.availableWidth - 32
            elide: Text.ElideRight
            text: item.text
            font: item.font
            color: Theme.colors.onSurface
        }
    }
}
