import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// The options button a voice bubble puts at the end of its player row: at least 48 × 48, its
// content at the start after 4 px. `label` is what it says to a screen reader and as a tooltip.
AbstractButton {
    id: button

    property string label: ""
    default property alias content: holder.data

    implicitWidth: Math.max(48, holder.childrenRect.width + 4)
    implicitHeight: 48
    leftPadding: 4
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    ToolTip.visible: button.hovered && button.label !== ""
    ToolTip.text: button.label
    ToolTip.delay: 500

    contentItem: Item {
        Item {
            id: holder
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
}
