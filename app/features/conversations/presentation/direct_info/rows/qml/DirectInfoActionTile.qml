import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// A setting or action of the info page with a busy state. It reacts only when effective: enabled
// and not busy (a running action must not start twice).
AbstractButton {
    id: tile

    property int glyph: InfoGlyph.Info
    property string title: ""
    property string subtitle: ""
    property bool busy: false
    property bool selected: false
    property bool destructive: false
    readonly property bool effective: tile.enabled && !tile.busy

    signal activated()

    implicitWidth: 320
    implicitHeight: Math.max(56, content.implicitHeight + 16)
    hoverEnabled: true
    text: tile.title

    Accessible.role: Accessible.Button
    Accessible.name: tile.title
    Accessible.description: tile.busy ? qsTr("Em andamento") : tile.subtitle
    Accessible.selected: tile.selected
    Accessible.selectable: tile.selected

    onClicked: if (tile.effective) tile.activated()

    background: Rectangle {
        color: tile.hovered && tile.effective ? Theme.colors.surfaceContainerHigh : "transparent"
    }

    Item {
        id: content
        anchors.fill: parent
        implicitHeight: Math.max(24, texts.implicitHeight)

        InfoGlyph {
            id: icon
            objectName: "direct-info-tile-glyph"
            x: 16
            width: 24
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            kind: tile.glyph
            color: !tile.enabled ? Theme.colors.outline
                 : tile.destructive ? Theme.colors.error : Theme.colors.onSurfaceVariant
        }
        Column {
            id: texts
            anchors.left: icon.right
            anchors.leftMargin: 18
            anchors.right: trailing.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Label {
                width: parent.width
                text: tile.title
                wrapMode: Text.Wrap
                color: tile.destructive ? Theme.colors.error : Theme.colors.onSurface
                opacity: tile.enabled ? 1 : 0.6
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                Accessible.ignored: true
            }
            Label {
                visible: tile.subtitle !== ""
                width: parent.width
                text: tile.subtitle
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                opacity: tile.enabled ? 1 : 0.6
                font.family: Theme.fontFamily
                font.pixelSize: 12.5 * Theme.textScale
                Accessible.ignored: true
            }
        }
        Item {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            BusyIndicator {
                objectName: "direct-info-tile-progress"
                anchors.fill: parent
                padding: 0
                visible: tile.busy
                running: tile.busy
                Accessible.ignored: true
            }
            InfoGlyph {
                objectName: "direct-info-tile-chevron"
                anchors.fill: parent
                visible: !tile.busy
                kind: InfoGlyph.ChevronRight
                color: Theme.colors.onSurfaceVariant
            }
        }
    }
}
