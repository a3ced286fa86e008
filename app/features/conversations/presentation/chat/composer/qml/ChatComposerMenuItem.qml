import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// One entry of the composer's attachment menu, 48 high.
MenuItem {
    implicitHeight: 48
    font.family: Theme.fontFamily
    font.pixelSize: 15 * Theme.textScale
}
