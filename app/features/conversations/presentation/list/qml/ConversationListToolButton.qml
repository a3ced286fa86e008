import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A round icon button of the list page's bars, with its tooltip as its accessible name.
ToolButton {
    id: button
    property string tooltip: ""
    // The side of the drawn content: the padding keeps it at that size in the middle, since the
    // app's icons fill whatever room they are given.
    property real glyphSize: 24

    implicitWidth: 44
    implicitHeight: 44
    leftPadding: Math.max(0, (width - glyphSize) / 2)
    rightPadding: leftPadding
    topPadding: Math.max(0, (height - glyphSize) / 2)
    bottomPadding: topPadding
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
