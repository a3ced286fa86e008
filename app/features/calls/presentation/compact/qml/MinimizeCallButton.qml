import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls

// The button of the full call layouts that folds an accepted call into the floating window.
// Consumers handle `clicked`. `glyphColor` draws the glyph in another colour (white over video).
ToolButton {
    id: button
    objectName: "minimize-call"

    property color glyphColor: Theme.colors.onSurfaceVariant
    readonly property string tip: qsTr("Recolher chamada")

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    display: AbstractButton.IconOnly
    Accessible.name: button.tip
    ToolTip.visible: button.hovered
    ToolTip.text: button.tip

    contentItem: Item {
        CallControlGlyph {
            anchors.centerIn: parent
            width: 22
            height: 22
            size: 22
            kind: CallGlyphKind.Minimize
            color: button.glyphColor
        }
    }
    background: Rectangle {
        radius: 20
        color: button.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
    }
}
