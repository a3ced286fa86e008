import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A text button of the list body ("Tentar novamente", "Carregar mais conversas locais").
Button {
    id: button
    flat: true
    font.family: Theme.fontFamily
    font.pixelSize: 14 * Theme.textScale
    font.weight: Font.Medium
    Accessible.name: button.text
    contentItem: Text {
        text: button.text
        font: button.font
        color: Theme.colors.primary
        opacity: button.enabled ? 1 : 0.38
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 40
        radius: 20
        color: button.down ? Theme.colors.surfaceContainerHighest : "transparent"
    }
}
