import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// An outlined, stadium-shaped action of a contact card: an 18 px icon, a 5 px gap and the label,
// centred, allowed to wrap.
AbstractButton {
    id: action

    property string label: ""
    property int iconKind: TrivaloIcon.Phone
    property color ink: Theme.colors.onSurface

    implicitHeight: Math.max(40, contentItem.childrenRect.height + 12)
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: label

    background: Rectangle {
        radius: height / 2
        color: action.pressed ? Qt.rgba(action.ink.r, action.ink.g, action.ink.b, 0.08) : "transparent"
        border.width: 1
        border.color: Theme.colors.outline
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, action.width - 16)
            spacing: 5
            TrivaloIcon {
                anchors.verticalCenter: parent.verticalCenter
                kind: action.iconKind
                size: 18
                color: Theme.colors.primary
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, action.width - 39)
                text: action.label
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.colors.primary
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.Medium
            }
        }
    }
}
