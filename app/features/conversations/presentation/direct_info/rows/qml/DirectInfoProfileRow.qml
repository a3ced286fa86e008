import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// A list row of the info pages: glyph, title, optional subtitle and a trailing view (the items
// given as children), else a chevron when the row acts, else nothing. A thin divider follows.
AbstractButton {
    id: row

    property int glyph: InfoGlyph.Info
    property string title: ""
    property string subtitle: ""
    property bool actionable: false
    property color glyphColor: Theme.colors.onSurfaceVariant
    default property alias trailing: trailingSlot.data
    readonly property bool hasTrailing: trailingSlot.children.length > 0

    signal activated()

    implicitWidth: 320
    implicitHeight: Math.max(56, texts.implicitHeight + 20) + divider.height
    hoverEnabled: row.actionable
    text: row.title

    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.description: row.subtitle

    onClicked: if (row.actionable) row.activated()

    background: Rectangle {
        color: row.hovered && row.actionable ? Theme.colors.surfaceContainerHigh : "transparent"
    }

    Item {
        anchors.fill: parent
        InfoGlyph {
            id: icon
            x: 16
            width: 24
            height: 24
            y: (row.height - divider.height - height) / 2
            kind: row.glyph
            color: row.glyphColor
        }
        Column {
            id: texts
            anchors.left: icon.right
            anchors.leftMargin: 18
            anchors.right: trailingBox.left
            anchors.rightMargin: 12
            y: (row.height - divider.height - height) / 2
            spacing: 2
            opacity: row.enabled ? 1 : 0.6
            Label {
                width: parent.width
                text: row.title
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                Accessible.ignored: true
            }
            Label {
                visible: row.subtitle !== ""
                width: parent.width
                text: row.subtitle
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12.5 * Theme.textScale
                Accessible.ignored: true
            }
        }
        Item {
            id: trailingBox
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: (row.height - divider.height - height) / 2
            width: row.hasTrailing ? trailingSlot.width : (row.actionable ? 22 : 0)
            height: Math.max(22, trailingSlot.height)
            Item {
                id: trailingSlot
                anchors.verticalCenter: parent.verticalCenter
                width: childrenRect.width
                height: childrenRect.height
            }
            InfoGlyph {
                objectName: "direct-info-row-chevron"
                visible: !row.hasTrailing && row.actionable
                width: 22
                height: 22
                anchors.verticalCenter: parent.verticalCenter
                kind: InfoGlyph.ChevronRight
                color: Theme.colors.onSurfaceVariant
            }
        }
        Rectangle {
            id: divider
            x: 58
            y: row.height - height
            width: row.width - 58
            height: 0.4
            color: Theme.colors.outlineVariant
        }
    }
}
