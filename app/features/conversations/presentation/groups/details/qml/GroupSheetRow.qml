import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// A row of the group sheets: a glyph, a title and, optionally, a chevron.
ItemDelegate {
    id: row

    property int glyph: InfoGlyph.Info
    property string title: ""
    property bool destructive: false
    property bool chevron: false

    signal activated()

    implicitHeight: 52
    Accessible.role: Accessible.Button
    Accessible.name: row.title
    onClicked: if (row.enabled) row.activated()
    background: Rectangle {
        color: row.down ? Theme.colors.surfaceContainerHighest : (row.hovered ? Theme.colors.surfaceContainerHigh : "transparent")
        radius: 8
    }
    contentItem: RowLayout {
        spacing: 16
        opacity: row.enabled ? 1 : 0.5
        InfoGlyph {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            kind: row.glyph
            color: row.destructive ? Theme.colors.error : Theme.colors.onSurfaceVariant
        }
        Label {
            Layout.fillWidth: true
            text: row.title
            elide: Text.ElideRight
            color: row.destructive ? Theme.colors.error : Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
        }
        InfoGlyph {
            visible: row.chevron
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            kind: InfoGlyph.ChevronRight
            color: Theme.colors.onSurfaceVariant
        }
    }
}
