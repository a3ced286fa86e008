import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A round icon button of the list page's bars, with its tooltip as its accessible name.
ToolButton {
    id: button
    property string tooltip: ""

    implicitWidth: 44
    implicitHeight: 44
    padding: 4
    opacity: enabled ? 1 : 0.38
    hoverEnabled: true
    ToolTip.visible: hovered && button.tooltip !== ""
    ToolTip.text: button.tooltip
    ToolTip.delay: 600
    Accessible.name: button.tooltip
    background: Rectangle {
        radius: width / 2
        color: button.down ? Theme.colors.surfaceContainerHighest
                           : (button.hovered ? Theme.colors.surfaceContainerHigh : "transparent")
    }
}
