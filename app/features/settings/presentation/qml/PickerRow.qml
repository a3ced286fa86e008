import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// A row that opens a sheet: an icon, a title over a subtitle, and an expand mark.
AbstractButton {
    id: row
    property string glyph: ""
    property string title: ""
    property string subtitle: ""
    property string subtitleFamily: ""

    implicitHeight: Math.max(48, implicitContentHeight + 16)
    Accessible.role: Accessible.Button
    Accessible.name: row.title + ", " + row.subtitle

    background: Rectangle {
        radius: 12
        color: row.hovered ? Theme.colors.surfaceContainer : "transparent"
    }
    contentItem: RowLayout {
        spacing: 14

        Label {
            text: row.glyph
            color: Theme.colors.primary
            font.pixelSize: 20 * Theme.textScale
            font.weight: Font.Bold
            Accessible.ignored: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                text: row.subtitle
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.family: row.subtitleFamily !== "" ? row.subtitleFamily : Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }
        }
        Label {
            text: "\u25BE"
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 18 * Theme.textScale
            Accessible.ignored: true
        }
    }
}
