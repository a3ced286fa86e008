import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// One entry of the microphone options: a glyph, a title and an optional line under it.
ItemDelegate {
    id: entry
    property int glyph: ChatComposerGlyph.Microphone
    property string title: ""
    property string subtitle: ""

    Accessible.name: entry.subtitle === "" ? entry.title : entry.title + ". " + entry.subtitle
    // Each entry acts as a button: assistive technology can choose it without the pointer.
    Accessible.role: Accessible.Button
    Accessible.onPressAction: entry.clicked()
    background: Rectangle {
        radius: 12
        color: entry.down ? Theme.colors.surfaceContainerHighest
                          : (entry.hovered || entry.visualFocus ? Theme.colors.surfaceContainer : "transparent")
    }
    contentItem: RowLayout {
        spacing: 16
        ChatComposerGlyph {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter
            kind: entry.glyph
            color: Theme.colors.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: entry.title
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
            }
            Label {
                Layout.fillWidth: true
                visible: entry.subtitle !== ""
                text: entry.subtitle
                wrapMode: Text.WordWrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
    }
}
