import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A choice chip of the list's filters and folders: its label, filled while selected. The page
// decides what a tap means.
Button {
    id: chip
    property bool selected: false

    checkable: false
    implicitHeight: 32
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
    font.family: Theme.fontFamily
    font.pixelSize: 14 * Theme.textScale
    font.weight: Font.Medium
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: chip.selected
    Accessible.name: chip.text

    contentItem: Row {
        spacing: 6
        TrivaloIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.selected
            kind: TrivaloIcon.Check
            size: 16
            color: Theme.colors.onSecondaryContainer
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            font: chip.font
            elide: Text.ElideRight
            color: chip.selected ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
        }
    }
    background: Rectangle {
        implicitHeight: 32
        radius: Theme.usesRoundedStyle ? 16 : 8
        color: chip.selected ? Theme.colors.secondaryContainer
                             : (chip.down ? Theme.colors.surfaceContainerHighest : "transparent")
        border.width: chip.selected ? 0 : 1
        border.color: Theme.colors.outlineVariant
    }
}
