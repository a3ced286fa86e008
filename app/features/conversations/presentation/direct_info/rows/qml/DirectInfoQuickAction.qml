import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A rounded shortcut with an app icon above its label and an optional second line. Without an
// action it stays visible, drawn disabled, and ignores taps.
AbstractButton {
    id: quick

    property int iconKind: TrivaloIcon.Conversations
    property string label: ""
    property string secondLine: ""
    property bool actionable: false

    signal activated()

    enabled: quick.actionable
    hoverEnabled: true
    text: quick.label
    implicitWidth: 104
    implicitHeight: column.implicitHeight + 24
    Accessible.role: Accessible.Button
    Accessible.name: quick.label
    Accessible.description: quick.secondLine
    onClicked: if (quick.actionable) quick.activated()

    background: Rectangle {
        radius: 16
        color: quick.hovered && quick.enabled ? Theme.colors.surfaceContainerHigh : Theme.colors.surfaceContainerLow
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }

    Item {
        anchors.fill: parent
        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 8
            spacing: 4
            opacity: quick.enabled ? 1 : 0.45
            TrivaloIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                kind: quick.iconKind
                size: 24
                color: Theme.colors.primary
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: quick.label
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                Accessible.ignored: true
            }
            Label {
                visible: quick.secondLine !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: quick.secondLine
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 11 * Theme.textScale
                Accessible.ignored: true
            }
        }
    }
}
