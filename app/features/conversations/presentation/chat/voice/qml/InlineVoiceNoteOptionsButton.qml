import QtQuick
import QtQuick.Controls.Basic

// The options button a voice bubble puts at the end of its player row: at least 48 × 48, its
// content at the start after 4 px. `label` is what it says to a screen reader and as a tooltip.
AbstractButton {
    id: button

    property string label: ""
    default property alias content: holder.data

    implicitWidth: Math.max(48, holder.width + 4)
    implicitHeight: 48
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    ToolTip.visible: button.hovered && button.label !== ""
    ToolTip.text: button.label
    ToolTip.delay: 500

    Item {
        id: holder
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
