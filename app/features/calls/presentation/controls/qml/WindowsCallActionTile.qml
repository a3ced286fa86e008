import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls

// One call control in the Windows toolbar: a rounded tile of the strip's one size with the glyph
// above a label of up to two lines. The tile's own key is its objectName.
Button {
    id: tile

    property string label: ""
    // The accessible label, and the tooltip without one of its own; the label when empty.
    property string semanticLabel: ""
    property string tooltip: ""
    // Menu triggers say whether their menu is open (kept for the menu; Qt 6.4 gives QML no
    // accessible expanded state).
    property bool expandable: false
    property bool expanded: false
    // The glyph shown, or a plain app icon (`TrivaloIcon` kind) when `glyph` is None.
    property int glyph: CallGlyphKind.None
    property int iconKind: -1
    property string glyphKey: ""
    // False: the tile has no action and is disabled.
    property bool available: true
    property bool active: false
    property bool hasActive: false
    property bool busy: false
    property bool destructive: false

    signal triggered()

    readonly property size tileSize: CallControlMetrics.tileSize(Theme.textScale)
    readonly property bool highlighted_: CallControlMetrics.glyphHighlighted(tile.glyph, tile.active)
    readonly property string spokenLabel: tile.semanticLabel !== "" ? tile.semanticLabel : tile.label
    // What assistive technology reads as the tile's value.
    readonly property string accessibleValue: tile.busy ? qsTr("Em andamento") : ""
    readonly property string shownTooltip: tile.tooltip !== "" ? tile.tooltip : tile.spokenLabel
    readonly property color contentColor: tile.destructive ? "white"
        : tile.highlighted_ ? Theme.colors.onPrimaryContainer : Theme.colors.onSurface
    readonly property color fillColor: tile.destructive ? "#f44336"
        : tile.highlighted_ ? Theme.colors.primaryContainer : Theme.colors.surfaceContainerHigh

    enabled: tile.available && !tile.busy
    implicitWidth: tile.tileSize.width
    implicitHeight: tile.tileSize.height
    padding: 2
    focusPolicy: Qt.StrongFocus
    onClicked: tile.triggered()

    ToolTip.visible: tile.hovered && tile.shownTooltip !== ""
    ToolTip.text: tile.shownTooltip

    Accessible.role: Accessible.Button
    Accessible.name: tile.spokenLabel
    Accessible.description: tile.accessibleValue
    Accessible.checkable: tile.hasActive
    Accessible.checked: tile.active

    background: Rectangle {
        radius: 15
        color: tile.fillColor
        border.width: tile.visualFocus ? 2 : 1
        border.color: tile.visualFocus ? Theme.colors.primary
            : tile.highlighted_ ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.75)
            : tile.destructive ? Qt.rgba(tile.contentColor.r, tile.contentColor.g, tile.contentColor.b, 0.32)
            : Theme.colors.outlineVariant
    }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            width: parent.width
            spacing: 2

            CallControlGlyph {
                objectName: tile.glyphKey
                anchors.horizontalCenter: parent.horizontalCenter
                visible: tile.glyph !== CallGlyphKind.None
                width: 24
                height: 24
                size: 24
                kind: tile.glyph
                color: tile.contentColor
            }
            TrivaloIcon {
                objectName: tile.glyph === CallGlyphKind.None ? tile.glyphKey : ""
                anchors.horizontalCenter: parent.horizontalCenter
                visible: tile.glyph === CallGlyphKind.None && tile.iconKind >= 0
                width: 24
                height: 24
                size: 24
                kind: tile.iconKind >= 0 ? tile.iconKind : TrivaloIcon.Phone
                color: tile.contentColor
                Accessible.ignored: true
            }
            Item {
                width: parent.width
                height: CallControlMetrics.tileLabelHeight(Theme.textScale)
                Text {
                    anchors.fill: parent
                    text: tile.label
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    // 1.1 times the font size, as the box is measured: Qt's proportional line height
                    // would scale the font's taller natural line and leave room for one line only.
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 1.1 * font.pixelSize
                    font.family: Theme.fontFamily
                    font.pixelSize: 12 * Theme.textScale
                    font.weight: tile.highlighted_ || tile.destructive ? Font.Bold : Font.DemiBold
                    color: tile.contentColor
                    Accessible.ignored: true
                }
            }
        }
    }
}
