import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls

// One button of the screen-share panel: its text, and a call glyph before it when it has one.
Button {
    id: button

    property int glyph: CallGlyphKind.None
    // Drawn in the primary-container colours.
    property bool prominent: false

    Accessible.role: Accessible.Button
    Accessible.name: button.text

    contentItem: Row {
        spacing: 8
        CallControlGlyph {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.glyph !== CallGlyphKind.None
            kind: button.glyph === CallGlyphKind.None ? CallGlyphKind.ScreenShare : button.glyph
            size: 26
            width: 26
            height: 26
            color: button.prominent ? Theme.colors.onPrimaryContainer : Theme.colors.onSurface
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.prominent ? Theme.colors.onPrimaryContainer : Theme.colors.onSurface
            opacity: button.enabled ? 1 : 0.5
        }
    }
    background: Rectangle {
        implicitHeight: 40
        radius: 20
        color: button.prominent ? Theme.colors.primaryContainer : Theme.colors.surfaceContainerHighest
    }
}
