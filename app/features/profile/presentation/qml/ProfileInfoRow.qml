import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// A title over a subtitle; with `tappable` the whole row is a button ending in a chevron.
ItemDelegate {
    id: row
    property string title: ""
    property string subtitle: ""
    property string glyph: ""
    // A drawn icon (a TrivaloIcon kind) in place of the glyph; -1 for none.
    property int iconKind: -1
    property bool tappable: false
    property bool divided: false
    // A destructive choice: icon and title in the error colour.
    property bool danger: false
    width: parent ? parent.width : implicitWidth
    hoverEnabled: tappable
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    padding: 14
    background: Rectangle {
        color: row.down ? Qt.alpha(Theme.colors.primary, 0.08) : "transparent"
        Rectangle {
            visible: row.divided
            x: 14
            width: parent.width - 28
            height: 1
            color: Theme.colors.outlineVariant
        }
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 39
            Layout.preferredHeight: 39
            radius: 19.5
            color: Qt.tint(Theme.colors.surfaceContainerLow, Qt.alpha(Theme.colors.primary, 0.1))
            Label {
                anchors.centerIn: parent
                visible: row.iconKind < 0
                text: row.glyph
                color: row.danger ? Theme.colors.error : Theme.colors.onPrimaryContainer
                font.pixelSize: 18 * Theme.textScale
                Accessible.ignored: true
            }
            TrivaloIcon {
                anchors.centerIn: parent
                visible: row.iconKind >= 0
                kind: Math.max(0, row.iconKind)
                size: 20
                color: row.danger ? Theme.colors.error : Theme.colors.onPrimaryContainer
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                wrapMode: Text.WordWrap
                font.family: Theme.fontFamily
                font.bold: true
                font.pixelSize: 14 * Theme.textScale
                color: row.danger ? Theme.colors.error : Theme.colors.onSurface
            }
            Label {
                Layout.fillWidth: true
                visible: row.subtitle.length > 0
                text: row.subtitle
                wrapMode: Text.WordWrap
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                color: Theme.colors.onSurfaceVariant
            }
        }
        Label {
            visible: row.tappable
            text: "›"
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 20 * Theme.textScale
            Accessible.ignored: true
        }
    }
}
