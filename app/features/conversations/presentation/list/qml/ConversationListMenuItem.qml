import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// An item of the list page's menus; a hidden item takes no room.
MenuItem {
    id: item
    height: visible ? implicitHeight : 0
    leftPadding: 16
    rightPadding: 16
    font.family: Theme.fontFamily
    font.pixelSize: 14 * Theme.textScale
    Accessible.name: item.text
    contentItem: Text {
        leftPadding: item.checkable ? item.indicator.width + item.spacing : 0
        text: item.text
        font: item.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: Theme.colors.onSurface
        opacity: item.enabled ? 1 : 0.38
    }
    background: Rectangle {
        implicitWidth: 220
        implicitHeight: 44
        color: item.highlighted ? Theme.colors.surfaceContainerHighest : "transparent"
    }
}
