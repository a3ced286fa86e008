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

    topPadding: 6
    bottomPadding: 6
    rightPadding: 8
    // Centres the icon and label; a label too long for the button wraps instead.
    leftPadding: Math.max(8, (width - implicitContentWidth) / 2)
    implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: label

    background: Rectangle {
        radius: height / 2
        color: action.pressed ? Qt.rgba(action.ink.r, action.ink.g, action.ink.b, 0.08) : "transparent"
        border.width: 1
        border.color: Theme.colors.outline
    }
    contentItem: Row {
        spacing: 5
        TrivaloIcon {
            anchors.verticalCenter: parent.verticalCenter
            kind: action.iconKind
            size: 18
            color: Theme.colors.primary
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            // Measured on one line: a wrapping text's own implicit width moves with its width.
            width: Math.min(Math.ceil(labelNatural.implicitWidth), Math.max(0, action.width - 39))
            text: action.label
            // Between words only: a word a little too long for the button overflows it rather
            // than breaking in two.
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.colors.primary
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.Medium
        }
    }

    // The label on one line, in the label's font.
    Text {
        id: labelNatural
        visible: false
        text: action.label
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        font.weight: Font.Medium
    }
}
