import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// One entry of the composer's attachment menu, 48 high.
MenuItem {
    id: item
    implicitHeight: 48
    Accessible.role: Accessible.MenuItem
    Accessible.name: item.text
    // Chosen by a screen reader (or the keyboard user it serves) as by a click.
    Accessible.onPressAction: item.triggered()
    font.family: Theme.fontFamily
    font.pixelSize: 15 * Theme.textScale
}
