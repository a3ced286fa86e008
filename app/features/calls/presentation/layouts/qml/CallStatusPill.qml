import QtQuick
import Trivalo.Core
import Trivalo.Calls

// The call's status under the peer's name: its icon and either the running duration or the
// status text. Phones and Windows draw it bare; elsewhere it sits on a pill.
Item {
    id: pill
    objectName: "production-call-status-surface"

    property string statusText: ""
    // The status icon: a call glyph (CallGlyphKind), or with CallGlyphKind.None the app icon
    // `statusIconKind` (a TrivaloIcon kind).
    property int statusGlyph: CallGlyphKind.None
    property int statusIconKind: -1
    property bool overVideo: false
    property Component duration: null

    readonly property color foreground: pill.overVideo ? "white" : Theme.colors.onSurfaceVariant
    readonly property bool drawsSurface: !chrome.floatingChrome

    // From the pieces' natural sizes, so a pill given less room wraps its text instead.
    implicitWidth: 28 + 19 + 8 + (pill.duration !== null ? durationSlot.implicitWidth : statusLabel.implicitWidth)
    implicitHeight: content.implicitHeight + 16

    // With a duration the duration speaks for itself; without one the pill is one text node.
    Accessible.role: pill.duration === null ? Accessible.StaticText : Accessible.Grouping
    Accessible.name: pill.duration === null ? pill.statusText : ""

    CallLayoutPlatform { id: chrome }

    Rectangle {
        anchors.fill: parent
        visible: pill.drawsSurface
        radius: height / 2
        color: pill.overVideo ? Qt.rgba(0, 0, 0, 0.32)
                            : Qt.rgba(Theme.colors.surfaceContainerHighest.r, Theme.colors.surfaceContainerHighest.g,
                                      Theme.colors.surfaceContainerHighest.b, 0.84)
        border.width: 1
        border.color: pill.overVideo ? Qt.rgba(1, 1, 1, 0.08)
                                   : Qt.rgba(Theme.colors.outlineVariant.r, Theme.colors.outlineVariant.g,
                                             Theme.colors.outlineVariant.b, 0.5)
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8

        CallControlGlyph {
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.statusGlyph !== CallGlyphKind.None
            kind: pill.statusGlyph
            size: 19
            color: pill.foreground
        }
        TrivaloIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.statusGlyph === CallGlyphKind.None && pill.statusIconKind >= 0
            kind: Math.max(0, pill.statusIconKind)
            size: 19
            color: pill.foreground
        }

        Loader {
            id: durationSlot
            anchors.verticalCenter: parent.verticalCenter
            active: pill.duration !== null
            visible: active
            sourceComponent: pill.duration
        }

        Text {
            id: statusLabel
            objectName: "direct-call-status"
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.duration === null
            width: Math.min(implicitWidth, Math.max(0, pill.width - 28 - 27))
            Accessible.ignored: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: chrome.nativeMobileChrome ? 1000 : 2
            elide: chrome.nativeMobileChrome ? Text.ElideNone : Text.ElideRight
            clip: chrome.nativeMobileChrome
            color: pill.foreground
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.DemiBold
            text: pill.statusText
        }
    }
}
