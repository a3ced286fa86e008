import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A choice chip of the live durations.
Button {
    id: chip

    checkable: false
    Accessible.name: chip.text
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: chip.checked

    contentItem: Label {
        text: chip.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        leftPadding: 8
        rightPadding: 8
        color: chip.checked ? Theme.colors.onPrimary : chip.enabled ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 13 * Theme.textScale
        font.weight: Font.Medium
    }
    background: Rectangle {
        implicitHeight: 34
        radius: 17
        color: chip.checked ? Theme.colors.primary : "transparent"
        border.width: chip.checked ? 0 : 1
        border.color: Theme.colors.outline
        opacity: chip.enabled ? 1 : 0.6
    }
}
