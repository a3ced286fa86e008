import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls

// One call control: a round button with its glyph and a label below, or, inside a
// WindowsCallToolbar, the Windows tile. Either way it is one accessible button that speaks the
// semantic label, says "Em andamento" while busy and does nothing while busy or unavailable.
// The action's key is its objectName; `button` is the button that is shown.
Item {
    id: action
    objectName: action.actionKey

    property string actionKey: ""
    property string label: ""
    // The tooltip and the accessible label; the label when empty.
    property string semanticLabel: ""
    // A tooltip of its own (the round form only); the semantic label when empty.
    property string tooltip: ""
    // The glyph shown, or a plain app icon (`TrivaloIcon` kind) when `glyph` is None.
    property int glyph: CallGlyphKind.None
    property int iconKind: -1
    property string glyphKey: ""
    property bool busy: false
    property bool destructive: false
    property bool prominent: false
    property bool onVideo: false
    // The toggled state: `active` only counts when `hasActive` is set.
    property bool active: false
    property bool hasActive: false
    // False: the action has nothing to run and is disabled.
    property bool available: true
    // Menu triggers say whether their menu is open (kept for the menu; Qt 6.4 gives QML no
    // accessible expanded state).
    property bool expandable: false
    property bool expanded: false

    signal triggered()

    readonly property bool tileForm: action.WindowsCallToolbar.inside
    readonly property Button button: action.tileForm ? tile : round
    readonly property bool highlighted_: CallControlMetrics.glyphHighlighted(action.glyph, action.hasActive && action.active)
    readonly property bool mobile: Theme.mobilePlatform
    readonly property real diameter: CallControlMetrics.actionDiameter(action.prominent, action.mobile, -1)
    readonly property real glyphSize: CallControlMetrics.actionGlyphSize(action.prominent, action.mobile)
    readonly property bool runnable: action.available && !action.busy
    // What assistive technology reads as the action's value.
    readonly property string accessibleValue: action.busy ? qsTr("Em andamento") : ""
    readonly property string spokenLabel: action.semanticLabel !== "" ? action.semanticLabel : action.label
    readonly property color background_: action.destructive ? "#f44336"
        : action.highlighted_ ? Theme.colors.primaryContainer
        : action.onVideo ? "#2b2b2b" : Theme.colors.surfaceContainerHighest
    readonly property color foreground_: action.destructive || (!action.highlighted_ && action.onVideo) ? "white"
        : action.highlighted_ ? Theme.colors.onPrimaryContainer : Theme.colors.onSurface

    implicitWidth: action.tileForm ? tile.implicitWidth : CallControlMetrics.actionWidth(action.prominent, -1)
    implicitHeight: action.tileForm ? tile.implicitHeight : column.implicitHeight

    WindowsCallActionTile {
        id: tile
        visible: action.tileForm
        anchors.fill: parent
        label: action.label
        semanticLabel: action.semanticLabel
        glyph: action.glyph
        iconKind: action.iconKind
        glyphKey: action.tileForm ? action.glyphKey : ""
        available: action.available
        active: action.hasActive && action.active
        hasActive: action.hasActive
        busy: action.busy
        destructive: action.destructive
        expandable: action.expandable
        expanded: action.expanded
        onTriggered: action.triggered()
    }

    Column {
        id: column
        visible: !action.tileForm
        width: parent.width
        spacing: 7

        Button {
            id: round
            anchors.horizontalCenter: parent.horizontalCenter
            width: action.diameter
            height: action.diameter
            padding: 0
            enabled: action.runnable
            focusPolicy: Qt.StrongFocus
            onClicked: action.triggered()

            ToolTip.visible: round.hovered && (action.tooltip !== "" || action.spokenLabel !== "")
            ToolTip.text: action.tooltip !== "" ? action.tooltip : action.spokenLabel

            Accessible.role: Accessible.Button
            Accessible.name: action.spokenLabel
            Accessible.description: action.accessibleValue
            Accessible.checkable: action.hasActive
            Accessible.checked: action.active

            readonly property real elevation: !round.enabled || round.pressed ? 0 : round.hovered ? 3
                : action.destructive ? 2 : 1
            readonly property color fill: round.enabled ? action.background_
                : Qt.rgba(action.background_.r, action.background_.g, action.background_.b, 0.45)
            readonly property color ink: round.enabled ? action.foreground_
                : Qt.rgba(action.foreground_.r, action.foreground_.g, action.foreground_.b, 0.68)

            background: Item {
                Rectangle {
                    // The shadow: the fill's own colour, below the button by its elevation.
                    width: parent.width
                    height: parent.height
                    y: round.elevation
                    radius: width / 2
                    visible: round.elevation > 0
                    color: Qt.rgba(action.background_.r, action.background_.g, action.background_.b, 0.28)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: round.fill
                    border.width: round.visualFocus ? 2 : 1
                    border.color: round.visualFocus ? action.foreground_
                        : action.highlighted_ && round.enabled
                            ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.72)
                            : Qt.rgba(action.foreground_.r, action.foreground_.g, action.foreground_.b,
                                      round.hovered ? 0.35 : 0.14)
                }
                Rectangle {
                    // The sheen, from the top-left: a vertical gradient turned by 45 degrees.
                    anchors.fill: parent
                    radius: width / 2
                    rotation: -45
                    visible: action.runnable
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.07) }
                        GradientStop { position: 0.5; color: "transparent" }
                        GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.035) }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    visible: round.pressed || round.hovered || round.visualFocus
                    color: Qt.rgba(action.foreground_.r, action.foreground_.g, action.foreground_.b,
                                   round.pressed ? 0.16 : 0.09)
                }
            }

            contentItem: Item {
                BusyIndicator {
                    objectName: "production-call-action-progress"
                    anchors.centerIn: parent
                    visible: action.busy
                    running: action.busy && !action.tileForm
                    width: 20
                    height: 20
                    padding: 0
                    palette.dark: round.ink
                    Accessible.ignored: true
                }
                CallControlGlyph {
                    objectName: action.tileForm ? "" : action.glyphKey
                    anchors.centerIn: parent
                    visible: !action.busy && action.glyph !== CallGlyphKind.None
                    width: action.glyphSize
                    height: action.glyphSize
                    size: action.glyphSize
                    kind: action.glyph
                    color: round.ink
                }
                TrivaloIcon {
                    objectName: action.tileForm || action.glyph !== CallGlyphKind.None ? "" : action.glyphKey
                    anchors.centerIn: parent
                    visible: !action.busy && action.glyph === CallGlyphKind.None && action.iconKind >= 0
                    width: action.glyphSize
                    height: action.glyphSize
                    size: action.glyphSize
                    kind: action.iconKind >= 0 ? action.iconKind : TrivaloIcon.Phone
                    color: round.ink
                    Accessible.ignored: true
                }
            }
        }

        Text {
            width: parent.width
            text: action.label
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 1.2
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            font.weight: action.highlighted_ || action.destructive ? Font.Bold : Font.Medium
            color: action.onVideo ? "white" : Theme.colors.onSurface
            style: action.onVideo ? Text.Raised : Text.Normal
            styleColor: Qt.rgba(0, 0, 0, 0.45)
            Accessible.ignored: true
        }
    }
}
