import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A round button of the composer bar, with its tooltip as its accessible name. The glyph goes in
// as the content item; the padding keeps it at its size in the middle.
ToolButton {
    id: button
    property string tooltip: ""
    property real glyphSize: 24

    implicitWidth: 40
    implicitHeight: 40
    leftPadding: Math.max(0, (width - glyphSize) / 2)
    rightPadding: leftPadding
    topPadding: Math.max(0, (height - glyphSize) / 2)
    bottomPadding: topPadding
    opacity: enabled ? 1 : 0.38
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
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
