import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A menu entry that loses something, in the error colour; `shown` false takes it out of the menu.
MenuItem {
    id: item

    property bool shown: true

    visible: item.shown
    height: item.shown ? implicitHeight : 0
    contentItem: Label {
        leftPadding: item.leftPadding
        text: item.text
        color: item.enabled ? Theme.colors.error : Theme.colors.outline
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
